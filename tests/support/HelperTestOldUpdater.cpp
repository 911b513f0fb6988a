// Plays the updater that started the helper: runs until its standard input is closed (at most
// 120 s), so a test decides when it ends.
#include <cstdio>
#include <unistd.h>

int main()
{
    ::alarm(120);
    std::puts("running");
    std::fflush(stdout);
    while (std::getchar() != EOF) {
    }
    return 0;
}
