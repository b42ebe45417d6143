// Replays fuzz inputs (files, or every file of the folders, named on the
// command line) without libFuzzer.
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

// Defined by the fuzz target this program is linked with; each input file is handed to it whole,
// as one buffer.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);

namespace {

// Reads the whole file in binary mode and passes it to the target. It returns false only when the
// file cannot be opened, and reports that on standard error.
bool Replay(const std::filesystem::path& file)
{
    std::ifstream in(file, std::ios::binary);
    if (!in) {
        std::fprintf(stderr, "cannot read %s\n", file.c_str());
        return false;
    }
    std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    LLVMFuzzerTestOneInput(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
    return true;
}

} // namespace

int main(int argc, char** argv)
{
    int replayed = 0;
    for (int i = 1; i < argc; ++i) {
        const std::filesystem::path arg(argv[i]);
        // A folder contributes each regular file directly inside it, but not the files of its
        // subfolders; any other argument is opened as a file.
        if (std::filesystem::is_directory(arg)) {
            for (const auto& entry : std::filesystem::directory_iterator(arg)) {
                if (!entry.is_regular_file())
                    continue;
                // The first input that cannot be read ends the run with status 1.
                if (!Replay(entry.path()))
                    return 1;
                ++replayed;
            }
        } else {
            if (!Replay(arg))
                return 1;
            ++replayed;
        }
    }
    std::printf("replayed %d inputs\n", replayed);
    // A run with no inputs, such as one with no arguments or only empty folders, also exits with
    // status 1.
    return replayed > 0 ? 0 : 1;
}
