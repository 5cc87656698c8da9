// The trace line of a pipeline message: what passes through the queues is
// the first thing to read when a page goes missing.
#include <cinttypes>
#include <cstdarg>
#include <cstdio>
#include <string>

#include "engine/TovTraceLog.h"
#include "pipeline/TovMsg.h"

namespace {

using Read = CTovReadData;

// Writes one trace line for a message: a label, the message's address, its name and, for images
// and result blocks, a few values. TraceMsg has Describe build the part after the address, and
// Describe adds only what both the id and the dynamic type of the message bear out. An error
// message is followed by a dump of its sense bytes. The message is borrowed for the length of the
// call, so it must stay alive until TraceMsg returns.
std::string Format(const char* format, ...) __attribute__((format(printf, 1, 2)));
std::string Format(const char* format, ...) {
  // Holds kTraceLineMax characters and the terminator; vsnprintf cuts longer text. Describe's text
  // passes through here again as an argument, so the whole line is bounded as well.
  char text[kTraceLineMax + 1];
  va_list args;
  va_start(args, format);
  std::vsnprintf(text, sizeof text, format, args);
  va_end(args);
  return text;
}

const char* PointerTagName(int32_t tag) {
  switch (tag) {
    case TOV_FILTER_OBJECT: return "TOV_FILTER_OBJECT";
    case TOV_AUTO_SIZE_RESULT: return "TOV_AUTO_SIZE_RESULT";
    case TOV_MARGIN_RESULT: return "TOV_MARGIN_RESULT";
    case TOV_DETECT_COLOR_OR_GRAY_RESULT: return "TOV_DETECT_COLOR_OR_GRAY_RESULT";
    case TOV_DETECT_SLANT_RESULT: return "TOV_DETECT_SLANT_RESULT";
    // A tag without a case, such as TOV_PAPER_SIZE_RESULT, leaves the trace with the bare message
    // name.
    default: return nullptr;
  }
}

// The values of a result block as its tag lays them out.
std::string ResultValues(int32_t tag, const Read& r) {
  auto f = [&r](Read::Field field) { return r.GetDataContent(field); };
  switch (tag) {
    case TOV_AUTO_SIZE_RESULT:
      return Format(" ulx=0x%x, uly=0x%x, w=0x%x, len=0x%x", f(Read::ulx), f(Read::uly), f(Read::width),
                    f(Read::length));
    case TOV_MARGIN_RESULT:
      return Format(" left=0x%x, top=0x%x, right=0x%x, bottom=0x%x", f(Read::MarginLeft),
                    f(Read::MarginTop), f(Read::MarginRight), f(Read::MarginBottom));
    case TOV_DETECT_COLOR_OR_GRAY_RESULT:
      return Format(" DCGResultFront=%d, DCGColorLinesFront=%d DCGResultBack=%d, DCGColorLinesBack=%d",
                    f(Read::FrontColorOrGray), f(Read::FrontColorLines), f(Read::BackColorOrGray),
                    f(Read::BackColorLines));
    case TOV_DETECT_SLANT_RESULT:
      return Format(
          "leftTop.x=0x%x, leftTop.y=0x%x; rightTop.x=0x%x, rightTop.y=0x%x, leftBottom.x=0x%x, "
          "leftBottom.y=0x%x; rightBottom.x=0x%x, rightBottom.y=0x%x",
          f(Read::leftTop_x), f(Read::leftTop_y), f(Read::rightTop_x), f(Read::rightTop_y),
          f(Read::leftBottom_x), f(Read::leftBottom_y), f(Read::rightBottom_x), f(Read::rightBottom_y));
    default:
      // TOV_FILTER_OBJECT ends here: it is traced by name, without values.
      return {};
  }
}

std::string Describe(const CTovMsg& message) {
  const int32_t id = message.GetMsgId();
  std::string text = TovMsgName(id);
  if (id == TOV_MSG_IMAGE) {
    // The id is just a number given to the constructor, so the type is checked too; a message
    // without a raster shows only its name.
    const auto* image = dynamic_cast<const CTovImgMsg*>(&message);
    if (image && image->Get()) {
      CTovImageRaster& raster = *image->Get();
      const TovImageInfo& info = raster.ImageInfo();
      text += Format(" w=%d,h=%d,dpi=%d", info.width, info.lines, info.xResolution);
    }
  } else if (id == TOV_MSG_TAG_POINTER) {
    const auto* tagged = dynamic_cast<const CTovTagMsg*>(&message);
    const char* name = tagged ? PointerTagName(tagged->GetTagId()) : nullptr;
    if (name) {
      text += " tagID :";
      text += name;
      // Each CTovTagPtrMsg<T> is a type of its own, so the cast gives null for an object other
      // than CTovReadData. `tagged` cannot be null here, because `name` was found through it.
      const auto* result = dynamic_cast<const CTovTagPtrMsg<CTovReadData>*>(&message);
      if (result && result->Get()) text += ResultValues(tagged->GetTagId(), *result->Get());
    }
  }
  return text;
}

}  // namespace

bool CTovTraceLog::TraceMsg(const char* label, const CTovMsg* message) {
  // Checked before any formatting, so a disabled trace costs next to nothing per message.
  if (!IsEnabled() || !message) return false;
  const std::string line = Format("%s,(pMsg=0x%" PRIxPTR ")%s", label ? label : "",
                                  reinterpret_cast<uintptr_t>(message), Describe(*message).c_str());
  if (!Write(line.c_str())) return false;
  if (const auto* error = dynamic_cast<const CTovErrorMsg*>(message)) {
    const auto sense = error->GetSenseData().Bytes();
    return Dump(sense.data(), "Error Sense Data", sense.size());
  }
  return true;
}
