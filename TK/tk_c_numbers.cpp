/*
 * Reads number text with a C locale made once per process. A scope object switches its thread to
 * that locale for printing and restores the thread's previous locale when it ends. If the locale
 * cannot be made, the readers and the scope fall back to the locale already in force.
 */
#include "tk_c_numbers.hpp"

#include <cstdlib>
#include <cwchar>
#include <stdlib.h>
#include <wchar.h>

namespace {

locale_t c_locale()
{
    // The function-local static is made once, even under concurrent first calls, and kept for the
    // life of the process.
    static const locale_t locale = newlocale(LC_ALL_MASK, "C", locale_t(0));
    return locale;
}

} // namespace

tk_c_numeric_scope::tk_c_numeric_scope()
{
    const locale_t c = c_locale();
    // uselocale returns the locale in force before, which the destructor puts back. Without a C
    // locale nothing is switched and m_saved stays null.
    m_saved = c ? uselocale(c) : locale_t(0);
}

tk_c_numeric_scope::~tk_c_numeric_scope()
{
    if (m_saved)
        uselocale(m_saved);
}

// newlocale fails only without memory: the plain reader is all there is then
double tk_c_strtod(const char* text, char** end)
{
    if (const locale_t c = c_locale())
        return strtod_l(text, end, c);
    return std::strtod(text, end);
}

float tk_c_strtof(const char* text, char** end)
{
    if (const locale_t c = c_locale())
        return strtof_l(text, end, c);
    return std::strtof(text, end);
}

double tk_c_wcstod(const wchar_t* text, wchar_t** end)
{
    if (const locale_t c = c_locale())
        return wcstod_l(text, end, c);
    return std::wcstod(text, end);
}
