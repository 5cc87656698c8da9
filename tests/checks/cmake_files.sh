# Shared by the checks: the build files of the source tree below $1, one
# per line, build trees and the repository's own folder left out.
vx_cmake_files() {
  find "$1" \( -name '.git' -o -path "$1/build*" \) -prune -o \
       -type f \( -name 'CMakeLists.txt' -o -name '*.cmake' \) -print | sort
}
