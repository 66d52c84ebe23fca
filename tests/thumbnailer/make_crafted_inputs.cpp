// Writes the crafted program files and icon files of the tests' writers into a folder: those of
// at most a mebibyte, and with --large also those of up to 16 MiB.
// Usage: make_crafted_inputs FOLDER [--large]

#include "support/CraftedInputs.h"

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <span>
#include <string_view>

using namespace quillbeck::testing;

int main(int argc, char** argv) {
    const std::span<char*> arguments(argv, static_cast<std::size_t>(argc));
    const bool large = argc == 3 && std::string_view(arguments[2]) == "--large";
    if (argc != 2 && !large) {
        (void)std::fputs("usage: make_crafted_inputs FOLDER [--large]\n", stderr);
        return 2;
    }
    const std::filesystem::path folder(arguments[1]);
    std::filesystem::create_directories(folder);
    auto inputs = crafted::smallCraftedInputs();
    if (large) {
        for (auto& input : crafted::largeCraftedInputs()) {
            inputs.push_back(std::move(input));
        }
    }
    for (const crafted::CraftedInput& input : inputs) {
        std::ofstream out(folder / input.name, std::ios::binary);
        out.write(reinterpret_cast<const char*>(input.bytes.data()),
                  static_cast<std::streamsize>(input.bytes.size()));
    }
    return 0;
}
