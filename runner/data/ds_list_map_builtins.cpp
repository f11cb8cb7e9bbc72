// The ds_list and ds_map built-ins.

#include <utility>

#include "runner/script/runtime_error.h"
#include "runner/data/ds_builtin_support.h"
#include "runner/data/ds_list.h"
#include "runner/data/ds_map.h"
#include "runner/script/value_convert.h"

namespace {

// A null return means there is no such structure, and the built-ins then stop without touching it.
// The position i lets the copy calls look up their source from the second argument.
CDS_List* List(RValue* args, int i = 0) { return DS_Lookup(DS_Lists(), args, i); }
CDS_Map* Map(RValue* args, int i = 0) { return DS_Lookup(DS_Maps(), args, i); }

// Stores a nested list or map under a key with its mark, after the tests
// of the add and replace forms.
enum class Nested { kList, kMap };

// Takes no lock itself, so the four built-ins that call it hold a DS_AutoMutex across both the
// live test and the store. The result is set to 0 first, so every early return reports that
// nothing was stored.
void StoreNested(RValue& result, RValue* args, Nested nested, bool replace)
{
    DS_SetReal(result, 0);
    CDS_Map* map = Map(args);
    if (map == nullptr) return;
    const char* invalid = nested == Nested::kList ? "Invalid list index for value" : "Invalid map index for value";
    // A plain struct copy that borrows what args[2] holds. It is not released here, because the
    // map makes its own copy when it stores the value.
    RValue value = args[2];
    int32_t index = -1;
    if (replace) {
        index = Code_GetArgInt32(args, 2);
        // Both arguments are converted to integers before comparing, so the test is on the table
        // index and not on how the script spelled it.
        if (nested == Nested::kMap && index == Code_GetArgInt32(args, 0)) {
            Runtime_Error("Unable to use same map for replace", false);
            return;
        }
    } else if (value.kind == KIND_NUMBER) {
        // The add form accepts only a value of kind KIND_NUMBER, while the replace form above
        // takes whatever Code_GetArgInt32 converts.
        index = Real_ToInt32(value.val);
    } else {
        Runtime_Error(invalid, false);
        return;
    }
    // A map that owns itself is allowed: destroying it skips the structure
    // being cleared (see ds_tables.h).
    const bool live = nested == Nested::kList ? DS_Lists().Get(index) != nullptr : DS_Maps().Get(index) != nullptr;
    // A mark makes the map destroy the named structure when it is cleared, so an index that names
    // nothing must not be marked.
    if (!live) {
        Runtime_Error(invalid, false);
        return;
    }
    const uint32_t mark = nested == Nested::kList ? KIND_FLAG_LIST : KIND_FLAG_MAP;
    // The replace form keeps the low 28 bits of the kind and swaps the top four for the mark. The
    // add form has already required KIND_NUMBER and writes the mark alone.
    value.kind = replace ? (value.kind & 0x0fffffffu) | mark : mark;
    // The two calls report differently. Add gives false when the key exists and keeps the old
    // value; Replace gives false when the key was missing, yet still adds the pair. A 0 from the
    // replace form can therefore mean a new entry.
    const bool done = replace ? map->Replace(&args[1], &value) : map->Add(&args[1], &value);
    DS_SetReal(result, done ? 1 : 0);
}

void MarkListEntry(RValue& result, RValue* args, uint32_t mark)
{
    CDS_List* list = List(args);
    if (list == nullptr) return;
    RValue* entry = list->GetValue(Code_GetArgInt32(args, 1));
    if (entry == nullptr) {
        DS_SetUndefined(result);
        return;
    }
    // The mark is set on the list's own slot, not on a copy, so from here on clearing the list
    // destroys the structure too.
    entry->kind |= mark;
    DS_SetCopy(result, entry, false);
}

// Turns the end of a walk into undefined: the entry is null when the map is empty, when the given
// key is not found, or when it has no neighbour on that side.
void SetKey(RValue& result, const CDS_MapEntry* entry)
{
    if (entry == nullptr) DS_SetUndefined(result);
    else DS_SetCopy(result, &entry->m_key, false);
}

}  // namespace

// ---- lists ----------------------------------------------------------------------

void F_DsListCreate(RValue& result, CInstance*, CInstance*, int, RValue*)
{
    DS_SetReal(result, DS_Lists().Add(new CDS_List()));
}

void F_DsListDestroy(RValue&, CInstance*, CInstance*, int, RValue* args)
{
    DsTable<CDS_List>& lists = DS_Lists();
    const int32_t index = Code_GetArgInt32(args, 0);
    // Valid indices are 0 to count - 1, so with a count of 5 index 5 is reported as missing.
    if (index < 0 || index >= lists.count) {
        DS_ReportMissing();
        return;
    }
    // Out of the table first, so that nothing it owns can reach it again.
    delete lists.Take(index);
}

void F_DsListClear(RValue&, CInstance*, CInstance*, int, RValue* args)
{
    if (CDS_List* list = List(args)) list->Clear();
}

void F_DsListCopy(RValue&, CInstance*, CInstance*, int, RValue* args)
{
    CDS_List* dest = List(args);
    if (dest == nullptr) return;
    // Without a source the destination keeps its contents, since the lookup comes before Copy.
    if (CDS_List* source = List(args, 1)) dest->Copy(source);
}

void F_DsListSize(RValue& result, CInstance*, CInstance*, int, RValue* args)
{
    if (CDS_List* list = List(args)) DS_SetReal(result, list->Size());
}

void F_DsListEmpty(RValue& result, CInstance*, CInstance*, int, RValue* args)
{
    if (CDS_List* list = List(args)) DS_SetReal(result, list->Empty() ? 1 : 0);
}

void F_DsListAdd(RValue&, CInstance*, CInstance*, int argc, RValue* args)
{
    if (argc < 2) {
        DS_ReportMissing();
        return;
    }
    CDS_List* list = List(args);
    if (list == nullptr) return;
    // Values start at args[1] and are appended in argument order: (id, a, b) adds a and then b.
    for (int i = 1; i < argc; ++i) list->Add(&args[i]);
}

void F_DsListInsert(RValue&, CInstance*, CInstance*, int, RValue* args)
{
    if (CDS_List* list = List(args)) list->Insert(Code_GetArgInt32(args, 1), &args[2]);
}

void F_DsListReplace(RValue&, CInstance*, CInstance*, int, RValue* args)
{
    if (CDS_List* list = List(args)) list->Replace(Code_GetArgInt32(args, 1), &args[2]);
}

void F_DsListSet(RValue&, CInstance*, CInstance*, int, RValue* args)
{
    // Set can lengthen the list: with a length of 2, writing index 5 makes it 6, and slots 2 to 4
    // show what they last held.
    if (CDS_List* list = List(args)) list->Set(Code_GetArgInt32(args, 1), &args[2]);
}

void F_DsListSetPost(RValue& result, CInstance*, CInstance*, int, RValue* args)
{
    CDS_List* list = List(args);
    if (list == nullptr) return;
    // The result slot serves as Set's out value, so it receives the old contents. Set returns null
    // only for a negative index, which becomes undefined.
    if (list->Set(Code_GetArgInt32(args, 1), &args[2], &result) == nullptr) DS_SetUndefined(result);
}

void F_DsListSetPre(RValue& result, CInstance*, CInstance*, int, RValue* args)
{
    CDS_List* list = List(args);
    if (list == nullptr) return;
    list->Set(Code_GetArgInt32(args, 1), &args[2]);
    // The new value is returned even when a negative index made Set write nothing.
    DS_SetCopy(result, &args[2]);
}

void F_DsListDelete(RValue&, CInstance*, CInstance*, int, RValue* args)
{
    if (CDS_List* list = List(args)) list->Delete(Code_GetArgInt32(args, 1));
}

void F_DsListFindIndex(RValue& result, CInstance*, CInstance*, int, RValue* args)
{
    if (CDS_List* list = List(args)) DS_SetReal(result, list->FindIndex(&args[1]));
}

void F_DsListFindValue(RValue& result, CInstance*, CInstance*, int, RValue* args)
{
    CDS_List* list = List(args);
    if (list == nullptr) return;
    const RValue* value = list->GetValue(Code_GetArgInt32(args, 1));
    if (value == nullptr) DS_SetUndefined(result);
    else DS_SetCopy(result, value, false);
}

void F_DsListMarkAsList(RValue& result, CInstance*, CInstance*, int, RValue* args)
{
    MarkListEntry(result, args, KIND_FLAG_LIST);
}

void F_DsListMarkAsMap(RValue& result, CInstance*, CInstance*, int, RValue* args)
{
    MarkListEntry(result, args, KIND_FLAG_MAP);
}

void F_DsListSort(RValue&, CInstance*, CInstance*, int, RValue* args)
{
    if (CDS_List* list = List(args)) list->Sort(Code_GetArgBool(args, 1));
}

void F_DsListShuffle(RValue&, CInstance*, CInstance*, int, RValue* args)
{
    if (CDS_List* list = List(args)) list->Shuffle();
}

void F_DsListWrite(RValue& result, CInstance*, CInstance*, int, RValue* args)
{
    if (CDS_List* list = List(args)) DS_SetText(result, list->Write());
}

void F_DsListRead(RValue&, CInstance*, CInstance*, int argc, RValue* args)
{
    CDS_List* list = List(args);
    if (list == nullptr) return;
    const ArgText text = Code_GetArgString(args, 1);
    // A null text is skipped here and leaves the list as it was. The named ArgText keeps the
    // characters alive while Read runs.
    if (text.get() != nullptr) list->Read(text.get(), DS_LegacyFlag(argc, args));
}

// ---- maps -----------------------------------------------------------------------

void F_DsMapCreate(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    DS_AutoMutex lock;
    // The constructor clamps the bucket count to at least 1 and at most kMaxBuckets. It shapes the
    // walk order: with 1 the mask is 0, every key shares one bucket, and walks follow insertion
    // order.
    CDS_Map* map = argc == 1 ? new CDS_Map(Code_GetArgInt32(args, 0)) : new CDS_Map();
    DS_SetReal(result, DS_Maps().Add(map));
}

void F_DsMapDestroy(RValue&, CInstance*, CInstance*, int, RValue* args)
{
    DS_AutoMutex lock;
    DsTable<CDS_Map>& maps = DS_Maps();
    const int32_t index = Code_GetArgInt32(args, 0);
    if (index < 0 || index >= maps.count) {
        DS_ReportMissing();
        return;
    }
    delete maps.Take(index);
}

void F_DsMapClear(RValue&, CInstance*, CInstance*, int, RValue* args)
{
    // Clear takes the same lock again, so this relies on the lock being re-entrant on one thread.
    // Destroying a map does too, through its destructor.
    DS_AutoMutex lock;
    if (CDS_Map* map = Map(args)) map->Clear();
}

void F_DsMapCopy(RValue&, CInstance*, CInstance*, int, RValue* args)
{
    DS_AutoMutex lock;
    CDS_Map* dest = Map(args);
    if (dest == nullptr) return;
    // Copy empties the destination without destroying the lists and maps it owned, and copying a
    // map onto itself changes nothing.
    if (CDS_Map* source = Map(args, 1)) dest->Copy(source);
}

void F_DsMapSize(RValue& result, CInstance*, CInstance*, int, RValue* args)
{
    DS_AutoMutex lock;
    if (CDS_Map* map = Map(args)) DS_SetReal(result, map->Size());
}

void F_DsMapEmpty(RValue& result, CInstance*, CInstance*, int, RValue* args)
{
    DS_AutoMutex lock;
    if (CDS_Map* map = Map(args)) DS_SetReal(result, map->Empty() ? 1 : 0);
}

void F_DsMapAdd(RValue& result, CInstance*, CInstance*, int, RValue* args)
{
    DS_AutoMutex lock;
    DS_SetReal(result, 0);
    // An existing key keeps its old value and gives 0.
    if (CDS_Map* map = Map(args)) DS_SetReal(result, map->Add(&args[1], &args[2]) ? 1 : 0);
}

void F_DsMapSet(RValue&, CInstance*, CInstance*, int, RValue* args)
{
    DS_AutoMutex lock;
    if (CDS_Map* map = Map(args)) map->Set(&args[1], &args[2]);
}

void F_DsMapSetPre(RValue& result, CInstance*, CInstance*, int, RValue* args)
{
    DS_AutoMutex lock;
    // Set before the lookup, so the new value is returned even when the map does not exist.
    DS_SetCopy(result, &args[2]);
    if (CDS_Map* map = Map(args)) map->Set(&args[1], &args[2]);
}

void F_DsMapSetPost(RValue& result, CInstance*, CInstance*, int, RValue* args)
{
    DS_AutoMutex lock;
    // The result receives the old value, or the new one when the key was absent: if "a" holds 1,
    // setting it to 2 gives 1, while setting a missing "b" to 3 gives 3.
    if (CDS_Map* map = Map(args)) map->Set(&args[1], &args[2], &result);
}

void F_DsMapAddList(RValue& result, CInstance*, CInstance*, int, RValue* args)
{
    DS_AutoMutex lock;
    StoreNested(result, args, Nested::kList, false);
}

void F_DsMapAddMap(RValue& result, CInstance*, CInstance*, int, RValue* args)
{
    DS_AutoMutex lock;
    StoreNested(result, args, Nested::kMap, false);
}

void F_DsMapReplace(RValue& result, CInstance*, CInstance*, int, RValue* args)
{
    DS_AutoMutex lock;
    DS_SetReal(result, 0);
    // A result of 0 with a live map means the key was missing and has now been added.
    if (CDS_Map* map = Map(args)) DS_SetReal(result, map->Replace(&args[1], &args[2]) ? 1 : 0);
}

void F_DsMapReplaceList(RValue& result, CInstance*, CInstance*, int, RValue* args)
{
    DS_AutoMutex lock;
    StoreNested(result, args, Nested::kList, true);
}

void F_DsMapReplaceMap(RValue& result, CInstance*, CInstance*, int, RValue* args)
{
    DS_AutoMutex lock;
    StoreNested(result, args, Nested::kMap, true);
}

void F_DsMapDelete(RValue&, CInstance*, CInstance*, int, RValue* args)
{
    DS_AutoMutex lock;
    // A deleted key no longer marks a place in the walk, so a script that deletes while walking
    // must fetch the next key first.
    if (CDS_Map* map = Map(args)) map->Delete(&args[1]);
}

void F_DsMapExists(RValue& result, CInstance*, CInstance*, int, RValue* args)
{
    DS_AutoMutex lock;
    if (CDS_Map* map = Map(args)) DS_SetReal(result, map->Exists(&args[1]) ? 1 : 0);
}

void F_DsMapFindValue(RValue& result, CInstance*, CInstance*, int, RValue* args)
{
    DS_AutoMutex lock;
    CDS_Map* map = Map(args);
    if (map == nullptr) return;
    // The entry points into the map's own slots, which a later add may reallocate, so it is copied
    // out while the lock is held.
    const CDS_MapEntry* entry = map->Find(&args[1]);
    if (entry == nullptr) DS_SetUndefined(result);
    else DS_SetCopy(result, &entry->m_value, false);
}

void F_DsMapFindPrevious(RValue& result, CInstance*, CInstance*, int, RValue* args)
{
    DS_AutoMutex lock;
    if (CDS_Map* map = Map(args)) SetKey(result, map->FindPrevious(&args[1]));
}

void F_DsMapFindNext(RValue& result, CInstance*, CInstance*, int, RValue* args)
{
    DS_AutoMutex lock;
    // When the key shares its string record with the entry last handed out, the walk resumes from
    // the stored cursor. Otherwise the key is searched for first, numbers matching within
    // DS_Epsilon.
    if (CDS_Map* map = Map(args)) SetKey(result, map->FindNext(&args[1]));
}

void F_DsMapFindFirst(RValue& result, CInstance*, CInstance*, int, RValue* args)
{
    DS_AutoMutex lock;
    // First means the first live slot of the lowest used bucket, not the smallest key.
    if (CDS_Map* map = Map(args)) SetKey(result, map->FindFirst());
}

void F_DsMapFindLast(RValue& result, CInstance*, CInstance*, int, RValue* args)
{
    DS_AutoMutex lock;
    if (CDS_Map* map = Map(args)) SetKey(result, map->FindLast());
}

void F_DsMapWrite(RValue& result, CInstance*, CInstance*, int, RValue* args)
{
    DS_AutoMutex lock;
    if (CDS_Map* map = Map(args)) DS_SetText(result, map->Write());
}

void F_DsMapRead(RValue&, CInstance*, CInstance*, int argc, RValue* args)
{
    DS_AutoMutex lock;
    CDS_Map* map = Map(args);
    if (map == nullptr) return;
    const ArgText text = Code_GetArgString(args, 1);
    // The legacy flag has no effect for maps, as Read tells the old form by a colon in second
    // place. Read clears the map before it looks at the text, so a null or unusable text leaves it
    // empty, and a malformed one keeps the pairs read so far.
    map->Read(text.get(), DS_LegacyFlag(argc, args));
}
