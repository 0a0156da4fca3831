// Names of the motion models, as the command line and the reports spell them.
#include "AlignTypes.h"

namespace {
// The order runs from most constrained to most general. Both name lookup and the listing follow
// it.
constexpr std::array<TAlignModel, 4> kModels{TAlignModel::Translation, TAlignModel::Euclidean,
                                             TAlignModel::Similarity, TAlignModel::Homography};
}

QString AlignModelName(TAlignModel aModel)
{
    switch (aModel) {
    case TAlignModel::Translation: return QStringLiteral("translation");
    case TAlignModel::Euclidean: return QStringLiteral("euclidean");
    case TAlignModel::Similarity: return QStringLiteral("similarity");
    case TAlignModel::Homography: return QStringLiteral("homography");
    }
    // This is reached only by a value outside the four enumerators, which gets an empty name.
    return QString();
}

std::optional<TAlignModel> AlignModelFromName(const QString& aName)
{
    for (TAlignModel m : kModels)
        if (aName.compare(AlignModelName(m), Qt::CaseInsensitive) == 0)
            return m;
    return std::nullopt;
}

QString AlignModelNames()
{
    QStringList names;
    for (TAlignModel m : kModels)
        names << AlignModelName(m);
    // The names are joined in kModels order, giving the string shown in the header.
    return names.join(QStringLiteral(", "));
}
