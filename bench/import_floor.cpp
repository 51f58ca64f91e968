// import-floor XLS DATABASE: the floor of the coupon import as a whole process, for bench/run.sh.
#include <cstdio>
#include <exception>

#include "import_floor.h"

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: import-floor XLS DATABASE\n");
    return 2;
  }
  try {
    std::printf("imported %u rows\n", import_floor::FloorImport(argv[1], argv[2]));
  } catch (const std::exception& e) {
    std::fprintf(stderr, "import-floor: %s\n", e.what());
    return 1;
  }
  return 0;
}
