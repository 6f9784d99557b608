#pragma once
// Test helper: puts the process's LC_NUMERIC in a locale whose decimal point is ',' for the
// helper's lifetime, to show that the numeric text functions never follow the process locale.
// Containers seldom carry such a locale, so one is compiled with localedef into a temporary folder.

#include <clocale>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include "scratchpath.h"

class CommaLocale {
public:
    CommaLocale()
    {
        if (std::setlocale(LC_NUMERIC, "de_DE.UTF-8") && IsComma()) return;
        std::filesystem::path folder = ScratchPath("winlocale");
        std::error_code error;
        std::filesystem::remove_all(folder, error);
        if (!std::filesystem::create_directory(folder, error)) return;
        folder_ = folder;
        std::ofstream(folder_ / "comma.src") << "LC_NUMERIC\ndecimal_point \"<U002C>\"\nthousands_sep \"<U002E>\"\n"
                                                "grouping 3;3\nEND LC_NUMERIC\n";
        std::string command = "localedef -c -i " + (folder_ / "comma.src").string() + " -f UTF-8 " +
                              (folder_ / "comma.UTF-8").string() + " >/dev/null 2>&1";
        if (std::system(command.c_str()) == -1) return;
        setenv("LOCPATH", folder_.c_str(), 1);
        std::setlocale(LC_NUMERIC, "comma.UTF-8");
    }
    ~CommaLocale()
    {
        std::setlocale(LC_NUMERIC, "C");
        unsetenv("LOCPATH");
        if (!folder_.empty()) std::filesystem::remove_all(folder_);
    }
    CommaLocale(const CommaLocale&) = delete;
    CommaLocale& operator=(const CommaLocale&) = delete;

    /// Whether the process locale's decimal point is now ','.
    static bool IsComma() { return std::string(std::localeconv()->decimal_point) == ","; }

private:
    std::filesystem::path folder_;
};
