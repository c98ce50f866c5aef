// A program for the code-signing tests to run from a bundle: it lives until its standard input
// closes, so the test decides when it ends.
#include <unistd.h>

int main()
{
    char buffer[64];
    while (::read(0, buffer, sizeof buffer) > 0) {
    }
    return 0;
}
