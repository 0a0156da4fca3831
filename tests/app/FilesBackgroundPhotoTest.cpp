#include "Bitmap.h"
#include "FilesBackground.h"
#include "PhotoFixtures.h"
#include "PhotoSave.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace PhotoFixtures;

// The window's file session reads frames as pelundo-bgs does: upright, and the first frame's
// profile comes back for its Save.
TEST(FilesBackgroundPhoto, TaggedFramesAreUprightAndTheFirstProfileComesBack)
{
    QTemporaryDir dir;
    TPhotoMeta wide;
    wide.Icc = WideGamutProfile();
    TBitmap stored;
    stored.AssignFromQImage(Stored(Blocks(), 6));
    TPhotoSaveOptions best;
    best.Quality = 100;
    QStringList files;
    for (int i = 0; i < 3; ++i) {
        files << dir.filePath(QStringLiteral("%1.jpg").arg(i));
        PhotoSave::Save(files.back(), stored, &wide, best);
        SetOrientation(files.back(), 6);
    }
    TBitmap background;
    const TFilesBuildResult result = BuildFilesBackground(files, TBGSMethod::bmMedian, false, {}, background);
    ASSERT_TRUE(result.Built);
    EXPECT_LE(MaxDifference(Blocks(), background, 3), 6);
    EXPECT_EQ(result.Photo.Icc, wide.Icc);
}
