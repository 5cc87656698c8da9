// ISIS error codes the kit and the runtime give names to.
#pragma once

enum : int {
  PIX_ERR_NOPAGE = -4401,
  PIX_ERR_SOFTWARE = -4433,
  PIX_ERR_BATCHSEP = -4464,
  PIX_ERR_NOMEM = -4500,
  PIX_ERR_NOTFOUND = -4514,
  PIX_ERR_OPEN = -4515,
  PIX_ERR_ENDZONE = -4522,
  PIX_ERR_UNKNOWN = -4523,
  PIX_ERR_DRIVERBUSY = -4539,
};
