/*
 * Tests a doubly linked list and the iterator that walks it. Most list tests build a list from a
 * string, change it, and read it back in both directions, so that a wrong prev link shows as well
 * as a wrong next link. The iterator treats off-end as one more position between tail and head,
 * and the backward read relies on this. Other tests cover the lifetime of the elements held in the
 * nodes.
 */
#include "broker/transport/reference/zolk_list.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "broker/transport/reference/zolk_list_iter.h"

namespace {

using CharList = ZOLK_ListNC<char>;

CharList Make(const std::string& elements)
{
    CharList list;
    // EXPECT is used because an ASSERT cannot stand in a function that returns a value.
    for (char c : elements) EXPECT_EQ(list.append(c), 1);
    return list;
}

// The elements head to tail, and checked against the walk tail to head.
std::string Elements(CharList& list)
{
    std::string forward, backward;
    ZOLK_ListIter<char> walk(&list);
    for (char c = 0; walk.get(&c); walk.next()) forward += c;
    ZOLK_ListIter<char> back(&list);
    back.previous();  // from the head to off-end
    back.previous();  // and on to the tail
    for (char c = 0; back.get(&c); back.previous()) backward.insert(backward.begin(), c);
    EXPECT_EQ(forward, backward) << "prev and next links disagree";
    EXPECT_EQ(list.count(), forward.size());
    return forward;
}

TEST(ZOLK_List, EmptyListAnswersZeroEverywhere)
{
    CharList list;
    // The marker 'u' must survive, which shows that a failed call does not write its out
    // parameter.
    char out = 'u';
    EXPECT_EQ(list.remove_first(&out), 0);
    EXPECT_EQ(list.remove_last(&out), 0);
    EXPECT_EQ(list.first(&out), 0);
    EXPECT_EQ(list.last(&out), 0);
    EXPECT_EQ(list.remove('a'), 0);
    EXPECT_EQ(list.contains('a'), 0);
    EXPECT_EQ(list.count(), 0u);
    EXPECT_EQ(out, 'u');
}

TEST(ZOLK_List, InsertionsAtBothEndsAndOfWholeLists)
{
    // The order matters for prepend_all: putting "ab" before "c" one element at a time from the
    // head would give "bac", not "abc".
    struct Case {
        const char* name;
        std::string onto;
        std::string other;
        bool prependAll;
        std::string result;
    } const cases[] = {
        {"prepend_all keeps the other's order", "c", "ab", true, "abc"},
        {"append_all keeps the other's order", "c", "ab", false, "cab"},
        {"prepend_all onto empty", "", "ab", true, "ab"},
        {"append_all of empty", "xy", "", false, "xy"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CharList list = Make(c.onto);
        CharList other = Make(c.other);
        EXPECT_EQ(c.prependAll ? list.prepend_all(other) : list.append_all(other), 1);
        EXPECT_EQ(Elements(list), c.result);
        EXPECT_EQ(Elements(other), c.other) << "the source list is unchanged";
    }
    CharList ends;
    ends.append('b');
    ends.prepend('a');
    ends.append('c');
    EXPECT_EQ(Elements(ends), "abc");
}

TEST(ZOLK_List, WholeListOfItselfCopiesEachElementOnce)
{
    CharList appended = Make("ab");
    // The list grows while it is its own source, so a copy that ran until the end of the source
    // would never finish. It must stop after the two original elements.
    EXPECT_EQ(appended.append_all(appended), 1);
    EXPECT_EQ(Elements(appended), "abab");
    CharList prepended = Make("ab");
    EXPECT_EQ(prepended.prepend_all(prepended), 1);
    EXPECT_EQ(Elements(prepended), "abab");
}

TEST(ZOLK_List, CopyHoldsTheSameElementsInItsOwnNodes)
{
    CharList original = Make("ab");
    CharList copy(original);
    EXPECT_EQ(Elements(copy), "ab");
    // If the copy shared nodes with the original, this removal would show in both.
    copy.remove_first(nullptr);
    EXPECT_EQ(Elements(original), "ab");
}

TEST(ZOLK_List, RemoveTakesOnlyTheFirstEqualElement)
{
    struct Case {
        std::string list;
        char removed;
        int32_t result;
        std::string left;
    } const cases[] = {
        {"xyx", 'x', 1, "yx"}, {"yxy", 'x', 1, "yy"}, {"abx", 'x', 1, "ab"},
        {"ab", 'x', 0, "ab"},  {"x", 'x', 1, ""},
    };
    // The cases take the match from the head, the middle and the tail, then try an absent element
    // and a sole one, since each relinks different pointers.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.list + " less " + c.removed);
        CharList list = Make(c.list);
        EXPECT_EQ(list.remove(c.removed), c.result);
        EXPECT_EQ(Elements(list), c.left);
        char out = 0;
        EXPECT_EQ(list.first(&out), c.left.empty() ? 0 : 1) << "head emptied with the last node";
        EXPECT_EQ(list.last(&out), c.left.empty() ? 0 : 1) << "tail emptied with the last node";
    }
}

TEST(ZOLK_List, RemovingAtTheEndsGivesTheElementOut)
{
    CharList list = Make("abc");
    char out = 0;
    EXPECT_EQ(list.first(&out), 1);
    EXPECT_EQ(out, 'a');
    EXPECT_EQ(list.last(&out), 1);
    EXPECT_EQ(out, 'c');
    EXPECT_EQ(list.remove_last(&out), 1);
    EXPECT_EQ(out, 'c');
    EXPECT_EQ(list.remove_first(&out), 1);
    EXPECT_EQ(out, 'a');
    EXPECT_EQ(list.contains('b'), 1);
    // A null out pointer drops the element; this takes the last one, 'b', and leaves the list
    // empty.
    EXPECT_EQ(list.remove_first(nullptr), 1);
    EXPECT_EQ(Elements(list), "");
    EXPECT_EQ(list.append('z'), 1) << "an emptied list takes elements again";
    EXPECT_EQ(Elements(list), "z");
}

// Logs its id when the copy held by a node dies.
struct Probe {
    // Copies share this pointer, so the temporaries passed to append log their deaths too.
    std::vector<int>* log;
    int id;
    ~Probe()
    {
        if (log != nullptr) log->push_back(id);
    }
    bool operator==(const Probe& other) const { return id == other.id; }
};

TEST(ZOLK_List, DestructionDestroysElementsHeadToTail)
{
    // Declared outside the block so that it outlives the list whose destruction writes to it.
    std::vector<int> log;
    {
        ZOLK_ListNC<Probe> list;
        for (int id : {1, 2, 3}) list.append(Probe{&log, id});
        log.clear();  // the temporaries
    }
    EXPECT_EQ(log, (std::vector<int>{1, 2, 3}));
}

TEST(ZOLK_List, CountedHandlesGiveUpTheirReferenceWithTheNode)
{
    auto shared = std::make_shared<int>(7);
    ZOLK_ListNC<std::shared_ptr<int>> list;
    list.append(shared);
    list.append(shared);
    // One reference is the local handle's and two are held by the nodes. Removing one node brings
    // the count to 2, though both elements compare equal.
    EXPECT_EQ(shared.use_count(), 3);
    EXPECT_EQ(list.remove(shared), 1);
    EXPECT_EQ(shared.use_count(), 2);
}

TEST(ZOLK_ListIter, PositionsRunRoundACycleThroughOffEnd)
{
    // Two elements make a cycle of three positions: a, b, off-end. The result of next and previous
    // tells whether the iterator stood on an element before the move, not where it lands: leaving
    // b gives 1 and arrives off the end, while leaving off-end gives 0 and arrives on an element.
    CharList list = Make("ab");
    ZOLK_ListIter<char> it(&list);
    char c = 0;
    ASSERT_EQ(it.get(&c), 1);
    EXPECT_EQ(c, 'a');
    EXPECT_EQ(it.next(), 1);
    ASSERT_EQ(it.get(&c), 1);
    EXPECT_EQ(c, 'b');
    EXPECT_EQ(it.next(), 1);
    EXPECT_EQ(it.get(&c), 0) << "off the end";
    EXPECT_EQ(it.next(), 0);
    ASSERT_EQ(it.get(&c), 1);
    EXPECT_EQ(c, 'a') << "back to the head";
    EXPECT_EQ(it.previous(), 1);
    EXPECT_EQ(it.get(&c), 0) << "before the head is off the end";
    EXPECT_EQ(it.previous(), 0);
    ASSERT_EQ(it.get(&c), 1);
    EXPECT_EQ(c, 'b') << "and then the tail";
}

TEST(ZOLK_ListIter, GetPtrReachesTheElementInItsNode)
{
    CharList list = Make("ab");
    ZOLK_ListIter<char> it(&list);
    char* element = nullptr;
    // get copies the element out, while get_ptr gives its address in the node, so a write through
    // it changes the list.
    ASSERT_EQ(it.get_ptr(&element), 1);
    *element = 'A';
    EXPECT_EQ(Elements(list), "Ab");
}

TEST(ZOLK_ListIter, OnAnEmptyListStaysOffEnd)
{
    CharList list;
    ZOLK_ListIter<char> it(&list);
    char c = 'u';
    // Starts at a known address so that the last check can show a failed get_ptr leaves the
    // pointer unchanged.
    char* p = &c;
    EXPECT_EQ(it.get(&c), 0);
    EXPECT_EQ(it.get_ptr(&p), 0);
    // With no head or tail to go to, a move from off-end in either direction ends off-end again.
    EXPECT_EQ(it.next(), 0);
    EXPECT_EQ(it.get(&c), 0);
    EXPECT_EQ(it.previous(), 0);
    EXPECT_EQ(it.get(&c), 0);
    EXPECT_EQ(c, 'u');
    EXPECT_EQ(p, &c);
}

}  // namespace
