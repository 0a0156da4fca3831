#pragma once
// Natural order of names, as file lists show them.
#include <QString>

// a before b in natural order: runs of digits compare as numbers ("2.png" < "10.png"),
// the rest without letter case, then with it, so the order is total.
bool NaturalLess(const QString& a, const QString& b);
