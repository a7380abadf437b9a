#pragma once
// The program's icon: a small control panel, drawn here rather than shipped as a file.
#include <QIcon>

// The icon at the sizes a window title, a task bar and the About box ask for.
QIcon ProgramIcon();
