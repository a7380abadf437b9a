// Saves the text of one file under a name, for the tests that watch or stop a save from outside
// (under strace). Exit status 0 when saved, 100 + the error when the save failed.
#include <fstream>
#include <iterator>
#include <string>
#include <system_error>

#include "SafeSave.h"

int main(int argc, char** argv)
{
    IgnoreFileSizeSignal(); // as the program does at start
    if (argc != 3)
        return 2;
    std::ifstream f(argv[2], std::ios::binary);
    if (!f)
        return 2;
    const std::string text{std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>()};
    try {
        SaveTextFile(argv[1], text);
        return 0;
    } catch (const std::system_error& e) {
        const int v = e.code().value();
        return v > 0 && v < 156 ? 100 + v : 3;
    }
}
