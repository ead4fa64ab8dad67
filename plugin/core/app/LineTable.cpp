/*
 * Looks a line up by its id with a linear scan of the constant table.
 */
#include "plugin/core/app/LineTable.h"

bool IsKnownLine(int id) {
    for (const LineEntry& line : LineNames)
        if (line.id == id) return true;
    return false;
}

std::wstring LineName(int id) {
    for (const LineEntry& line : LineNames)
        if (line.id == id) return line.name;
    return {};
}
