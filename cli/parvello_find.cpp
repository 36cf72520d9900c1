#include <cstdio>

int main() {
  std::fputs("parvello-find " PARVELLO_VERSION "\n", stdout);
  return 0;
}
