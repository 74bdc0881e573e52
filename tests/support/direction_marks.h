#pragma once

// Texts with directional marks spelled by capital letters, so that a case
// reads as a line: F first-strong isolate, I right-to-left isolate, L
// left-to-right isolate, P its pop; R right-to-left override, O left-to-right
// override, E right-to-left embedding, A left-to-right embedding, D their pop;
// M right-to-left mark.
// Every other character stands for itself.

#include <QString>

namespace vaspen::test {

inline QString marked(const char* spelled) {
    QString text;
    for (const char* c = spelled; *c != '\0'; ++c) {
        switch (*c) {
            case 'F':
                text += QChar(0x2068);
                break;
            case 'I':
                text += QChar(0x2067);
                break;
            case 'L':
                text += QChar(0x2066);
                break;
            case 'P':
                text += QChar(0x2069);
                break;
            case 'R':
                text += QChar(0x202E);
                break;
            case 'O':
                text += QChar(0x202D);
                break;
            case 'E':
                text += QChar(0x202B);
                break;
            case 'A':
                text += QChar(0x202A);
                break;
            case 'D':
                text += QChar(0x202C);
                break;
            case 'M':
                text += QChar(0x200F);
                break;
            default:
                text += QLatin1Char(*c);
                break;
        }
    }
    return text;
}

}  // namespace vaspen::test
