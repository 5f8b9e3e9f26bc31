/*
 * Switches every locale category of the process to a named locale for one test and checks that it
 * took effect. The saved locale name is put back on destruction.
 */
#include "test_locale.hpp"

#include <gtest/gtest.h>

#include <clocale>
#include <cstdio>

const std::vector<std::string> test_comma_locales{"de_DE.UTF-8", "fr_FR.UTF-8", "tr_TR.UTF-8"};

test_process_locale::test_process_locale(const std::string& name)
    : m_saved(std::setlocale(LC_ALL, nullptr))
{
    const bool set = std::setlocale(LC_ALL, name.c_str()) != nullptr;
    EXPECT_TRUE(set) << "no locale " << name << ": scripts/install_deps.sh generates it";
    char printed[16] = "";
    // A comma locale prints 1.5 as 1,5, which the check below compares against.
    std::snprintf(printed, sizeof printed, "%.1f", 1.5);
    EXPECT_STREQ(printed, "1,5") << "the process does not write a decimal comma under " << name;
}

test_process_locale::~test_process_locale()
{
    std::setlocale(LC_ALL, m_saved.c_str());
}
