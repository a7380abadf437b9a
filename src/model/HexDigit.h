#pragma once

// Value of one hexadecimal digit, either case; -1 for any other character.
// Firmware files and the GSM texts of configuration files are both written in such digits.
constexpr int HexDigit(char C)
{
    if (C >= '0' && C <= '9')
        return C - '0';
    if (C >= 'A' && C <= 'F')
        return C - 'A' + 10;
    if (C >= 'a' && C <= 'f')
        return C - 'a' + 10;
    return -1;
}
