/*
 * Bridges script calls about sound assets to the audio code: each handler reads its arguments by
 * position, asks the engine or the legacy table, and writes a number or a string into the result.
 * A handler that returns early because the newer engine is on leaves the result as the caller set
 * it. The table at the end ties script names to handlers, and registering it makes them callable.
 */
#include "runner/sound/sound_asset_builtins.h"

#include "runner/audio/audio_engine.h"
#include "runner/audio/sound_table.h"
#include "runner/script/arg_readers.h"
#include "runner/script/function_table.h"
#include "runner/script/runtime_error.h"
#include "runner/script/shared_string.h"
#include "runner/script/value.h"

namespace {

void F_SoundExists(RValue& result, CInstance*, CInstance*, int, RValue* args)
{
    const int index = Code_GetArgInt32(args, 0);
    RValue_SetReal(&result, (Audio_NewSystem() ? Audio_Exists(index) : Sound_Exists(index)) ? 1.0 : 0.0);
}

void F_SoundGetName(RValue& result, CInstance*, CInstance*, int, RValue* args)
{
    const int index = Code_GetArgInt32(args, 0);
    RValue_Release(&result);
    RValue_CreateString(&result, Audio_NewSystem() ? Audio_GetName(index) : Sound_GetName(index));
}

// The legacy record answers even while the newer engine is on.
void F_SoundGetKind(RValue& result, CInstance*, CInstance*, int, RValue* args)
{
    const CSound* sound = Sound_Data(Code_GetArgInt32(args, 0));
    // A missing sound gives -1, which keeps it apart from a record whose kind is 0.
    RValue_SetReal(&result, sound != nullptr ? sound->m_kind : -1);
}

void F_SoundGetPreload(RValue& result, CInstance*, CInstance*, int, RValue* args)
{
    const CSound* sound = Sound_Data(Code_GetArgInt32(args, 0));
    // A missing sound gives 0, the same answer as a sound without preload.
    RValue_SetReal(&result, sound != nullptr && sound->m_preload ? 1.0 : 0.0);
}

// The hardware slot itself stays in use; the record prepares a new one on
// its next play.
void F_SoundDiscard(RValue&, CInstance*, CInstance*, int, RValue* args)
{
    if (Audio_NewSystem()) return;
    if (CSound* sound = Sound_Data(Code_GetArgInt32(args, 0))) sound->m_slot = -1;
}

void F_SoundRestore(RValue&, CInstance*, CInstance*, int, RValue* args)
{
    if (Audio_NewSystem()) return;
    if (CSound* sound = Sound_Data(Code_GetArgInt32(args, 0))) sound->Prepare();
}

// The file text is held in a local, so the pointer from get() stays valid until Sound_Add returns.
void F_SoundAdd(RValue& result, CInstance*, CInstance*, int, RValue* args)
{
    if (Audio_NewSystem()) return;
    const ArgText file = Code_GetArgString(args, 0);
    const int kind = Code_GetArgInt32(args, 1);
    const bool preload = Code_GetArgBool(args, 2);
    RValue_SetReal(&result, Sound_Add(file.get(), kind, preload));
}

void F_SoundReplace(RValue& result, CInstance*, CInstance*, int, RValue* args)
{
    if (Audio_NewSystem()) return;
    const int index = Code_GetArgInt32(args, 0);
    bool replaced = false;
    // The remaining arguments are read only when the record exists; a missing sound gives 0
    // without an error.
    if (Sound_Data(index) != nullptr) {
        const ArgText file = Code_GetArgString(args, 1);
        replaced = Sound_Replace(index, file.get(), Code_GetArgInt32(args, 2), Code_GetArgBool(args, 3));
    }
    RValue_SetReal(&result, replaced ? 1.0 : 0.0);
}

// Unlike the other handlers here, a missing sound is reported as a runtime error, and the result
// is still set to 0. audio_delete is registered with this same handler, so it too returns at once
// under the newer engine.
void F_SoundDelete(RValue& result, CInstance*, CInstance*, int, RValue* args)
{
    if (Audio_NewSystem()) return;
    const int index = Code_GetArgInt32(args, 0);
    bool deleted = false;
    if (Sound_Data(index) != nullptr) deleted = Sound_Delete(index);
    else Runtime_Error("Trying to delete non-existing sound.", false);
    RValue_SetReal(&result, deleted ? 1.0 : 0.0);
}

constexpr FunctionRegistration kSoundAssetBuiltins[] = {
    {"sound_name", F_SoundGetName, 1, 0},
    {"sound_exists", F_SoundExists, 1, 0},
    {"sound_get_name", F_SoundGetName, 1, 0},
    {"sound_get_kind", F_SoundGetKind, 1, 0},
    {"sound_get_preload", F_SoundGetPreload, 1, 0},
    {"sound_discard", F_SoundDiscard, 1, 0},
    {"sound_restore", F_SoundRestore, 1, 0},
    {"sound_add", F_SoundAdd, 3, 1},
    {"sound_replace", F_SoundReplace, 4, 1},
    {"sound_delete", F_SoundDelete, 1, 1},
    {"audio_delete", F_SoundDelete, 1, 1},
};

}  // namespace

void SoundAsset_RegisterFunctions() { FunctionTable_AddAll(kSoundAssetBuiltins); }
