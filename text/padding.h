// Fixed-width padding: text variants count UTF-8 characters, A variants
// count bytes. A longer string is cut to its first nLen characters (bytes).
// The text fill is the first character of Caracter; an empty Caracter cuts
// but never fills. nLen of 0 or less gives an empty string.
#pragma once

#include <string>

#include "text/ansi_string.h"

namespace pos::text {

std::string PadRight(const std::string& AString, int nLen, const std::string& Caracter = " ");
std::string PadLeft(const std::string& AString, int nLen, const std::string& Caracter = " ");
std::string PadCenter(const std::string& AString, int nLen, const std::string& Caracter = " ");
AnsiString PadRightA(const AnsiString& AString, int nLen, char Caracter = ' ');
AnsiString PadLeftA(const AnsiString& AString, int nLen, char Caracter = ' ');
AnsiString PadCenterA(const AnsiString& AString, int nLen, char Caracter = ' ');

// Tamanho blanks.
std::string Space(int Tamanho);

}  // namespace pos::text
