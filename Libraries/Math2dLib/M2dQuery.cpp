/*
 * Defines the global queryer, null until created, and registers its unit name.
 */
#include "M2dQuery.h"

TM2dQueryer* M2dQueryer = nullptr;

TM2dQueryer::TM2dQueryer() { RegisterUnitFileName(QStringLiteral("TM2dQueryer")); }
