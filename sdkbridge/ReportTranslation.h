// What a vendor result report becomes for the caller.
#pragma once

#include <stdint.h>

struct Translation {
    bool report;           // false: the caller hears nothing
    int32_t kind;
    int32_t code;
    const wchar_t* message;
    bool endsSession;      // the bridge becomes idle
};

Translation TranslateResult(int32_t outcome, int32_t code, const wchar_t* message);
