#pragma once

#include <string>
#include <vector>

// the locales scripts/install_deps.sh generates whose decimal mark is a comma (the Turkish one
// also changes the case of i)
extern const std::vector<std::string> test_comma_locales;

// the whole process under a locale, every category (setlocale(LC_ALL, name)), until
// destruction, which puts back the locale there was; fails the test when the locale is not
// there or does not write a decimal comma
class test_process_locale {
public:
    explicit test_process_locale(const std::string& name);
    ~test_process_locale();
    test_process_locale(const test_process_locale&) = delete;
    test_process_locale& operator=(const test_process_locale&) = delete;

private:
    std::string m_saved;
};
