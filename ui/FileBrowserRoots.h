#pragma once
// The root entries of the file browser on this platform: the file-system root and the
// mounted volumes in place of drive letters, then the labelled standard folders.
#include <QList>
#include <QString>

struct TBrowserRoot {
    QString Label; // shown in the root list
    QString Path;  // the folder behind it
};

// The labelled folders the platform has no folder for are left out.
QList<TBrowserRoot> PlatformBrowserRoots();
// The label of the root shown first.
QString DefaultBrowserRootLabel();
// A root's label in the language shown (key "Root" and the label without blanks); paths
// such as "/" and mounted volumes stay as they are.
QString RootLabelText(const QString& aLabel);
