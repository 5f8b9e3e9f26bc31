#pragma once

#include <locale.h>

// number text is the C locale's text in every process: '.' is the point and nothing groups
// digits, whatever locale the program runs under (the wizard's toolkit sets the desktop's
// one). a number's text is read here; it is printed by std::to_chars or within the scope

// printf-family calls on this thread use the C locale while one of these lives
class tk_c_numeric_scope {
public:
    tk_c_numeric_scope();
    ~tk_c_numeric_scope();
    tk_c_numeric_scope(const tk_c_numeric_scope&) = delete;
    tk_c_numeric_scope& operator=(const tk_c_numeric_scope&) = delete;

private:
    locale_t m_saved;
};

// strtod, strtof and wcstod as the C locale reads them
double tk_c_strtod(const char* text, char** end = nullptr);
float tk_c_strtof(const char* text, char** end = nullptr);
double tk_c_wcstod(const wchar_t* text, wchar_t** end = nullptr);
