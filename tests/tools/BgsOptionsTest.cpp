/*
 * Each test feeds ParseBgsOptions lists of arguments and checks two things per list: the boolean
 * result, and that the error text is empty exactly when the list is accepted. Accepted lists are
 * then parsed again into a fresh TBgsOptions to read the fields they set: output, method,
 * sampling, flags, inputs, the alignment model, the mask and clean options, and the follow mode's
 * durations. A new TBgsOptions per case keeps one case's values out of the next.
 */
#include "BgsOptions.h"

#include <gtest/gtest.h>

TEST(BgsOptions, UsageErrorsAndValues)
{
    struct Case {
        QStringList args;
        bool ok;
    };
    // Refused here: no input, an unknown method, --every 1 (BgsToolTest shows the tool asks for at
    // least 2), a value that is not a number, an unknown option, and -o with nothing after it;
    // --help and --version are accepted without any input.
    const Case cases[] = {
        {{}, false},
        {{"--method", "mean", "a"}, false},
        {{"--every", "1", "a"}, false},
        {{"--every=x", "a"}, false},
        {{"--bogus", "a"}, false},
        {{"a", "-o"}, false},
        {{"--help"}, true},
        {{"--version"}, true},
        {{"-o", "x.png", "--method=average", "--every", "3", "-q", "-k", "--", "-odd-name"}, true},
    };
    for (const Case& c : cases) {
        TBgsOptions options;
        QString error;
        EXPECT_EQ(ParseBgsOptions(c.args, options, error), c.ok) << qPrintable(c.args.join(' '));
        // An error text comes with every refusal and never with success, so either the result or
        // the text tells a caller what happened.
        EXPECT_EQ(error.isEmpty(), c.ok);
    }
    TBgsOptions options;
    QString error;
    // cases[8] is the last entry, so reordering the array breaks this index; "--" ends the
    // options, which is why "-odd-name" becomes an input instead of an unknown option.
    ASSERT_TRUE(ParseBgsOptions(cases[8].args, options, error));
    EXPECT_EQ(options.Output, "x.png");
    EXPECT_EQ(options.Method, TBGSMethod::bmAverage);
    EXPECT_EQ(options.Every, 3);
    EXPECT_TRUE(options.Quiet && options.KeepGoing);
    EXPECT_EQ(options.Inputs, QStringList{"-odd-name"});
    // Align is an optional: unset when --align is not given, and compared with a model in the
    // cases below.
    EXPECT_FALSE(options.Align);

    // --align takes a model only when the next argument names one; otherwise it is an input.
    struct AlignCase {
        QStringList args;
        std::optional<TAlignModel> model;
        QStringList inputs;
    };
    // A bare --align defaults to Homography and leaves the next argument as an input; a model name
    // matches regardless of case, may follow the input, and "affine" is not a model, so that whole
    // list is refused.
    const AlignCase aligns[] = {
        {{"--align", "a"}, TAlignModel::Homography, {"a"}},
        {{"--align", "Translation", "a"}, TAlignModel::Translation, {"a"}},
        {{"--align=euclidean", "a"}, TAlignModel::Euclidean, {"a"}},
        {{"a", "--align", "similarity"}, TAlignModel::Similarity, {"a"}},
        {{"--align=affine", "a"}, std::nullopt, {}},
    };
    for (const AlignCase& c : aligns) {
        TBgsOptions o;
        // The result must be true exactly for the cases that carry a model; the fields are only
        // read from accepted lists.
        EXPECT_EQ(ParseBgsOptions(c.args, o, error), c.model.has_value()) << qPrintable(c.args.join(' '));
        if (c.model) {
            EXPECT_EQ(o.Align, c.model) << qPrintable(c.args.join(' '));
            EXPECT_EQ(o.Inputs, c.inputs);
        }
    }
}

// The foreground's options: --masks with its threshold and shadows, --method clean, and the
// combinations a run cannot honour refused as usage errors.
TEST(BgsOptions, MasksAndClean)
{
    struct Case {
        QStringList args;
        bool ok;
    };
    // Refused: a threshold of 256 or of "x" (0 is accepted), --shadows or --mask-threshold without
    // --masks, --masks with --every or --each, clean with --every, and --masks with no pattern
    // after it.
    const Case cases[] = {
        {{"--masks", "m/{index:06d}.png", "--mask-threshold", "30", "--shadows", "--method", "clean", "a"}, true},
        {{"--masks=m{index}.png", "--mask-threshold=0", "a"}, true},
        {{"--masks", "m{index}.png", "--mask-threshold", "256", "a"}, false},
        {{"--masks", "m{index}.png", "--mask-threshold", "x", "a"}, false},
        {{"--shadows", "a"}, false},
        {{"--mask-threshold", "20", "a"}, false},
        {{"--masks", "m{index}.png", "--every", "4", "a"}, false},
        {{"--masks", "m{index}.png", "--each", "a"}, false},
        {{"--method", "clean", "--every", "4", "a"}, false},
        {{"a", "--masks"}, false},
    };
    for (const Case& c : cases) {
        TBgsOptions options;
        QString error;
        EXPECT_EQ(ParseBgsOptions(c.args, options, error), c.ok) << qPrintable(c.args.join(' '));
        EXPECT_EQ(error.isEmpty(), c.ok) << qPrintable(c.args.join(' '));
    }
    TBgsOptions options;
    QString error;
    // cases[0] gives --method clean, which the parser records as Clean while Method stays
    // bmMedian.
    ASSERT_TRUE(ParseBgsOptions(cases[0].args, options, error));
    EXPECT_EQ(options.Masks, "m/{index:06d}.png");
    EXPECT_EQ(options.MaskThreshold, 30);
    EXPECT_TRUE(options.Shadows && options.Clean);
    EXPECT_EQ(options.Method, TBGSMethod::bmMedian);
    EXPECT_EQ(options.Inputs, QStringList{"a"});
}

TEST(BgsOptions, FollowTakesDurations)
{
    // --every takes a duration whenever --follow is present, before or after it; follow mode takes
    // one input and refuses a zero window, a timeout that is not a number, the "http" transport,
    // masks and the clean method.
    const struct {
        QStringList args;
        bool ok;
    } cases[] = {
        {{"--follow", "--every", "30s", "rtsp://h/x"}, true},
        {{"--every", "30s", "--follow", "rtsp://h/x"}, true}, // --every read once --follow is known
        {{"--every", "30s", "a.mp4"}, false},                 // without --follow it counts frames
        {{"--follow", "a.mp4", "b.mp4"}, false},
        {{"--follow", "--window", "0", "a.mp4"}, false},
        {{"--follow", "--timeout", "soon", "a.mp4"}, false},
        {{"--follow", "--rtsp-transport", "http", "a.mp4"}, false},
        {{"--follow", "--masks", "m{index}.png", "a.mp4"}, false},
        {{"--follow", "--method", "clean", "a.mp4"}, false},
    };
    for (const auto& c : cases) {
        TBgsOptions options;
        QString error;
        EXPECT_EQ(ParseBgsOptions(c.args, options, error), c.ok) << qPrintable(c.args.join(' '));
    }
    TBgsOptions options;
    QString error;
    // Worked durations: 10m is 600 seconds, 500ms is 0.5, 1h is 3600, and a bare 3 is read as 3
    // seconds.
    ASSERT_TRUE(ParseBgsOptions({"--follow", "--window=10m", "--sample", "500ms", "--every", "1h", "--timeout", "3",
                                 "--rtsp-transport", "udp", "--spill", "/var/tmp", "rtsp://h/x"},
                                options, error));
    EXPECT_TRUE(options.Follow);
    EXPECT_DOUBLE_EQ(options.FollowWindow, 600);
    EXPECT_DOUBLE_EQ(options.FollowSample, 0.5);
    EXPECT_DOUBLE_EQ(options.FollowEvery, 3600);
    EXPECT_DOUBLE_EQ(options.Timeout, 3);
    EXPECT_TRUE(options.RtspOverUdp);
    EXPECT_EQ(options.SpillDir, "/var/tmp");
    // In follow mode --every goes to FollowEvery, leaving the frame step Every at 0.
    EXPECT_EQ(options.Every, 0);
}
