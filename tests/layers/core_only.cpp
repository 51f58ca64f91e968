// A program that links ravonde_core and nothing else: its link line, which CMake writes out in
// full, is what the core brings to every program that links it. Never built.
int main() {
  return 0;
}
