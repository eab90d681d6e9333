// vtbuild: writes a game's data files from their readable source form.
#include <cstdio>

int main(int argc, char** argv) {
    (void)argv;
    if (argc < 2) {
        std::fprintf(stderr, "usage: vtbuild SOURCE OUTPUT-FOLDER\n");
        return 2;
    }
    return 0;
}
