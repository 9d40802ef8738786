/*
 * Keeps a profile list free of duplicates and walks it, either over every profile or over those of
 * one tag.
 */
#include "broker/transport/reference/iop_profile_iter.h"
#include "broker/transport/reference/iop_profile_list.h"

_IOP_ProfileList::_IOP_ProfileList(const _IOP_ProfileList& other) : ZOLK_ListNC<_IOP_Profile>()
{
    ZOLK_ListIter<_IOP_Profile> walk(const_cast<_IOP_ProfileList*>(&other));
    for (_IOP_Profile profile; walk.get(&profile); walk.next()) append(profile);
}

int32_t _IOP_ProfileList::prepend(const _IOP_Profile& profile)
{
    if (contains(profile)) return 1;
    return ZOLK_ListNC<_IOP_Profile>::prepend(profile);
}

int32_t _IOP_ProfileList::append(const _IOP_Profile& profile)
{
    // A profile already present counts as success and keeps its place, so the list does not grow.
    if (contains(profile)) return 1;
    return ZOLK_ListNC<_IOP_Profile>::append(profile);
}

_IOP_ProfileIter::_IOP_ProfileIter(_IOP_ProfileList* list, int32_t all, ULONG tag)
    : ZOLK_ListIter<_IOP_Profile>(list), all_(all), tag_(tag)
{
    if (!all_) skipOtherTags(true);
}

void _IOP_ProfileIter::skipOtherTags(bool forward)
{
    // The base's moves, called by name: this class's own would skip again.
    _IOP_Profile* current = nullptr;
    while (get_ptr(&current) && current->tag() != tag_) {
        if (forward)
            ZOLK_ListIter<_IOP_Profile>::next();
        else
            ZOLK_ListIter<_IOP_Profile>::previous();
    }
}

int32_t _IOP_ProfileIter::next()
{
    // With tags 0, 1, 0 and a walk for tag 0, the base move lands on 1 and skipOtherTags goes on
    // to the third profile. The following call still answers 1 while stepping off the end, so the
    // end shows in get_ptr, not in this result.
    const int32_t moved = ZOLK_ListIter<_IOP_Profile>::next();
    if (!all_ && moved) skipOtherTags(true);
    return moved;
}

int32_t _IOP_ProfileIter::previous()
{
    const int32_t moved = ZOLK_ListIter<_IOP_Profile>::previous();
    if (!all_ && moved) skipOtherTags(false);
    return moved;
}
