#include "Media/Mpeg4/CMovContainer.h"

#include "Media/Container/ContainerProperties.h"
#include "Media/Mpeg4/CMpeg4Box.h"
#include "ObjectReferences.h"

namespace Orvelle::Kiv {

namespace P = ContainerProperty;

const CMovContainer::MetadataProperty CMovContainer::MetadataProperties[] = {
    {P::MovAlbum, 1},    {P::MovArtist, 1},    {P::MovArtwork, 13},       {P::MovAuthor, 1},
    {P::MovComment, 1},  {P::MovCopyright, 1}, {P::MovCreationDate, 1},   {P::MovDescription, 1},
    {P::MovDirector, 1}, {P::MovTitle, 1},     {P::MovGenre, 1},          {P::MovInformation, 1},
    {P::MovKeywords, 1}, {P::MovLocation, 1},  {P::MovProducer, 1},       {P::MovPublisher, 1},
    {P::MovSoftware, 1}, {P::MovYear, 1},      {P::MovUserCollection, 1}, {P::MovUserRating, 23},
    {nullptr, 0},
};

const CMovContainer::UserDataProperty CMovContainer::UserDataProperties[] = {
    {FourCharCode("\xA9"
                  "alb"),
     P::MovAlbum},
    {FourCharCode("\xA9"
                  "ART"),
     P::MovArtist},
    {FourCharCode("\xA9"
                  "aut"),
     P::MovAuthor},
    {FourCharCode("\xA9"
                  "cmt"),
     P::MovComment},
    {FourCharCode("\xA9"
                  "cpy"),
     P::MovCopyright},
    {FourCharCode("\xA9"
                  "des"),
     P::MovDescription},
    {FourCharCode("\xA9"
                  "drt"),
     P::MovDirector},
    {FourCharCode("\xA9"
                  "gen"),
     P::MovGenre},
    {FourCharCode("\xA9"
                  "inf"),
     P::MovInformation},
    {FourCharCode("\xA9"
                  "snk"),
     P::MovKeywords},
    {FourCharCode("\xA9"
                  "prd"),
     P::MovProducer},
    {FourCharCode("\xA9"
                  "swr"),
     P::MovSoftware},
    {FourCharCode("\xA9"
                  "nam"),
     P::MovTitle},
    {0, nullptr},
};

} // namespace Orvelle::Kiv
