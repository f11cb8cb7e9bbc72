// The answers of services this desktop does not have: advertising, social
// networks, store ratings, phone tiles, analytics and the console platforms.
// Each reads the arguments its row names (so a wrong kind is reported by the
// readers) and gives its fixed answer.

#include <cstdint>

#include "runner/core/console.h"
#include "runner/maker/maker_routines.h"
#include "runner/script/arg_readers.h"
#include "runner/script/runtime_error.h"

namespace {

// Script routines that reach no service: some do nothing or only read their arguments, the
// advertising ones may also check a slot number, and the phone ones write a console line. Routines
// with an answer set it through Maker_SetReal or Maker_SetText; the others leave the result as the
// caller prepared it. SlotValid and WinphoneText hold the checks that several routines share.
// Where a routine does not look at argc before reading, it relies on being registered with enough
// arguments.
constexpr const char* kWinphoneNotSupported = "Windows Phone functionality not supported on this platform\n";

// Advertising slots run from 0 to 4.
bool SlotValid(RValue* args, int at)
{
    // The cast lets one comparison cover both ends: -1 becomes 4294967295 and is refused just as 5
    // is.
    if (static_cast<uint32_t>(Code_GetArgInt32(args, at)) > 4u) {
        Runtime_Error("Illegal advertising slot number", false);
        return false;
    }
    return true;
}

// The phone-tile setters of one text: the text is checked, nothing is set.
void WinphoneText(RValue& result, int argc, RValue* args, const char* usage)
{
    // The answer is 0 whether or not the arguments are right.
    Maker_SetReal(result, 0);
    // The count is tested first, so args[0] is not touched in a call without arguments. A wrong
    // call is only noted on the console with the usage text; it raises no runtime error.
    if (argc == 1 && RValue_Kind(args[0]) == KIND_STRING) DebugConsole->Output("%s", kWinphoneNotSupported);
    else DebugConsole->Output("incorrect arguments to %s\n", usage);
}

}  // namespace

// Leaves the result untouched, unlike F_RealZero, which writes a number.
void F_Nothing(RValue&, CInstance*, CInstance*, int, RValue*) {}
void F_RealZero(RValue& result, CInstance*, CInstance*, int, RValue*) { Maker_SetReal(result, 0); }
void F_RealMinusOne(RValue& result, CInstance*, CInstance*, int, RValue*) { Maker_SetReal(result, -1); }
void F_EmptyString(RValue& result, CInstance*, CInstance*, int, RValue*) { Maker_SetText(result, ""); }

// Reads every argument given as text or number, by its kind.
void F_ReadArguments(RValue&, CInstance*, CInstance*, int argc, RValue* args)
{
    for (int i = 0; i < argc; ++i) {
        // Choosing the reader by kind keeps a string away from the number reader. Everything that
        // is not a string goes to the number reader, which then judges the kind.
        if (RValue_Kind(args[i]) == KIND_STRING) (void)Code_GetArgString(args, i);
        else (void)Code_GetArgReal(args, i);
    }
}

void F_ReadArgumentsZero(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args)
{
    // The shared routine does not write the result, so the zero set afterwards is what the script
    // receives.
    F_ReadArguments(result, self, other, argc, args);
    Maker_SetReal(result, 0);
}

void F_ReadFirstText(RValue&, CInstance*, CInstance*, int argc, RValue* args)
{
    if (argc > 0) (void)Code_GetArgString(args, 0);
}

void F_AdsEnable(RValue&, CInstance*, CInstance*, int, RValue* args)
{
    // Three arguments are read without a look at argc, so this must be registered with at least
    // three.
    for (int i = 0; i < 3; ++i) (void)Code_GetArgInt32(args, i);
}

void F_EnableAds(RValue&, CInstance*, CInstance*, int, RValue* args)
{
    // Needs at least two arguments, for the same reason as F_AdsEnable.
    for (int i = 0; i < 2; ++i) (void)Code_GetArgInt32(args, i);
}

// Registered also without arguments (Zorbit_DisableAds): no slot, nothing to do.
void F_AdsDisable(RValue&, CInstance*, CInstance*, int argc, RValue* args)
{
    if (argc > 0) SlotValid(args, 0);
}

void F_AdsMove(RValue&, CInstance*, CInstance*, int argc, RValue* args)
{
    // The slot is the third argument, so it exists only when argc is 3 or more.
    if (argc > 2) SlotValid(args, 2);
}

void F_AdsDisplaySize(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    // Set before the slot check, so a bad slot number still leaves 0 as the answer.
    Maker_SetReal(result, 0);
    if (argc > 0) SlotValid(args, 0);
}

void F_ShopLeaveRating(RValue&, CInstance*, CInstance*, int argc, RValue* args)
{
    // Both bounds are needed: a short call reads only what it was given, and arguments past the
    // fourth are ignored.
    for (int i = 0; i < 4 && i < argc; ++i) (void)Code_GetArgString(args, i);
}

void F_FacebookStatus(RValue& result, CInstance*, CInstance*, int, RValue*) { Maker_SetText(result, "IDLE"); }
void F_OsPowersaveEnable(RValue&, CInstance*, CInstance*, int argc, RValue* args)
{
    if (argc > 0) (void)Code_GetArgBool(args, 0);
}

// Expects an event name followed by key and value pairs. The values are only checked for kind, and
// the result is left alone.
void F_AnalyticsEventExt(RValue&, CInstance*, CInstance*, int argc, RValue* args)
{
    if (argc < 1) return;
    (void)Code_GetArgString(args, 0);
    // With one or two arguments there is no complete pair, so a key without a value passes
    // unremarked.
    if (argc < 3) return;
    bool malformed = false;
    // Five arguments give (5 - 1) / 2 = 2 pairs, at indexes 1, 2 and 3, 4. With four the division
    // rounds down to one pair and the last argument is not looked at.
    for (int pair = 0; pair < (argc - 1) / 2; ++pair) {
        const RValue& key = args[1 + 2 * pair];
        const RValue& value = args[2 + 2 * pair];
        // Only a flag is set here, so several bad pairs still produce a single message after the
        // loop.
        if (RValue_Kind(key) != KIND_STRING || RValue_Kind(value) != KIND_NUMBER) malformed = true;
    }
    if (malformed) Show_Error("malformed analytics parameter must be string, number pair", false);
    // No analytics service takes the event on this desktop.
}

// Each use defines one routine with the common script signature; they differ only in the usage
// text printed for a wrong call.
#define WINPHONE_TEXT(routine, usage)                                                          \
    void routine(RValue& result, CInstance*, CInstance*, int argc, RValue* args)               \
    {                                                                                          \
        WinphoneText(result, argc, args, usage);                                               \
    }
WINPHONE_TEXT(F_WinphoneTileTitle, "winphone_tile_title( title )")
WINPHONE_TEXT(F_WinphoneTileBackTitle, "winphone_tile_back_title( title )")
WINPHONE_TEXT(F_WinphoneTileBackContent, "winphone_tile_back_content( content )")
WINPHONE_TEXT(F_WinphoneTileBackContentWide, "winphone_tile_back_content_wide( content )")
WINPHONE_TEXT(F_WinphoneTileFrontImage, "winphone_tile_front_image( filename )")
WINPHONE_TEXT(F_WinphoneTileFrontImageSmall, "winphone_tile_front_image_small( filename )")
WINPHONE_TEXT(F_WinphoneTileFrontImageWide, "winphone_tile_front_image_wide( filename )")
WINPHONE_TEXT(F_WinphoneTileBackImage, "winphone_tile_back_image( filename )")
WINPHONE_TEXT(F_WinphoneTileBackImageWide, "winphone_tile_back_image_wide( filename )")
WINPHONE_TEXT(F_WinphoneTileIconImage, "winphone_tile_icon_image( filename )")
WINPHONE_TEXT(F_WinphoneTileSmallIconImage, "winphone_tile_small_icon_image( filename )")
WINPHONE_TEXT(F_WinphoneTileSmallBackgroundImage, "winphone_tile_small_background_image( filename )")
#undef WINPHONE_TEXT

void F_WinphoneNotSupported(RValue&, CInstance*, CInstance*, int, RValue*) { DebugConsole->Output("%s", kWinphoneNotSupported); }

void F_WinphoneNotSupportedZero(RValue& result, CInstance*, CInstance*, int, RValue*)
{
    Maker_SetReal(result, 0);
    DebugConsole->Output("%s", kWinphoneNotSupported);
}

void F_WinphoneTileCycleImages(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    Maker_SetReal(result, 0);
    // One to nine names are accepted, but only the first is checked to be a string. As the count
    // is tested first, args[0] is read only when it exists.
    if (argc >= 1 && argc <= 9 && RValue_Kind(args[0]) == KIND_STRING) {
        DebugConsole->Output("%s", kWinphoneNotSupported);
        return;
    }
    DebugConsole->Output("incorrect arguments to winphone_tile_cycle_images( filename1, filename2, ... up to filename9 )\n");
    Runtime_Error("Illegal argument count", false);
}
