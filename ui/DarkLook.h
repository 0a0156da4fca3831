#pragma once
// The program's dark look: palette and the few style rules the palette cannot give.
class QApplication;

void ApplyDarkLook(QApplication& aApp);
