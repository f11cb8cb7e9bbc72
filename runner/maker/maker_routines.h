/*
 * Declares the native routines that scripts reach through the registration table, all with one
 * signature so that a single kind of table row can hold any of them. A call passes its arguments
 * as an array with a count, and the answer goes out through the result reference, not a return
 * value. A routine may leave that result untouched, as the GUI maximise setter does, so the caller
 * needs a valid value in it beforehand. The two result helpers at the end are shared so that the
 * routines store their answers in the same way.
 */
#pragma once
// The routines behind the maker-named rows, for the registration table.
// Internal to this folder.

#include "runner/script/function_table.h"
#include "runner/script/value.h"

// A forward declaration is enough here, because the signatures only use pointers to it.
class CInstance;

// Definitions spell the signature out by hand and may leave parameters unnamed, but the types must
// match. A differing parameter list compiles as a separate overload, and the routine declared here
// then stays undefined at link time.
#define MAKER_ROUTINE(name) void name(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args)

// Platform and device queries.
MAKER_ROUTINE(F_UrlOpen);
MAKER_ROUTINE(F_UrlOpenWide);
MAKER_ROUTINE(F_UrlGetDomain);
MAKER_ROUTINE(F_GetTimer);
MAKER_ROUTINE(F_OsGetConfig);
MAKER_ROUTINE(F_OsGetInfo);
MAKER_ROUTINE(F_OsGetLanguage);
MAKER_ROUTINE(F_OsGetRegion);
MAKER_ROUTINE(F_CodeIsCompiled);
MAKER_ROUTINE(F_DisplayGetDpiX);
MAKER_ROUTINE(F_DisplayGetDpiY);
MAKER_ROUTINE(F_OsIsPaused);
MAKER_ROUTINE(F_OsIsNetworkConnected);
MAKER_ROUTINE(F_DeviceGetTilt);
MAKER_ROUTINE(F_DeviceIsKeypadOpen);

// Achievements, cloud saves and service answers.
MAKER_ROUTINE(F_Nothing);
MAKER_ROUTINE(F_RealZero);
MAKER_ROUTINE(F_RealMinusOne);
MAKER_ROUTINE(F_EmptyString);
MAKER_ROUTINE(F_AchievementAvailable);
MAKER_ROUTINE(F_AchievementPost);
MAKER_ROUTINE(F_AchievementIncrement);
MAKER_ROUTINE(F_AchievementPostScore);
MAKER_ROUTINE(F_AchievementEvent);
MAKER_ROUTINE(F_ReadArgumentsZero);
MAKER_ROUTINE(F_ReadArguments);
MAKER_ROUTINE(F_AchievementMapLeaderboard);
MAKER_ROUTINE(F_CloudFileSave);
MAKER_ROUTINE(F_CloudStringSave);
MAKER_ROUTINE(F_CloudSynchronise);
MAKER_ROUTINE(F_AdsEnable);
MAKER_ROUTINE(F_EnableAds);
MAKER_ROUTINE(F_AdsDisable);
MAKER_ROUTINE(F_AdsMove);
MAKER_ROUTINE(F_AdsDisplaySize);
MAKER_ROUTINE(F_ReadFirstText);
MAKER_ROUTINE(F_ShopLeaveRating);
MAKER_ROUTINE(F_FacebookStatus);
MAKER_ROUTINE(F_OsPowersaveEnable);
MAKER_ROUTINE(F_AnalyticsEventExt);
MAKER_ROUTINE(F_WinphoneTileTitle);
MAKER_ROUTINE(F_WinphoneTileBackTitle);
MAKER_ROUTINE(F_WinphoneTileBackContent);
MAKER_ROUTINE(F_WinphoneTileBackContentWide);
MAKER_ROUTINE(F_WinphoneTileFrontImage);
MAKER_ROUTINE(F_WinphoneTileFrontImageSmall);
MAKER_ROUTINE(F_WinphoneTileFrontImageWide);
MAKER_ROUTINE(F_WinphoneTileBackImage);
MAKER_ROUTINE(F_WinphoneTileBackImageWide);
MAKER_ROUTINE(F_WinphoneTileIconImage);
MAKER_ROUTINE(F_WinphoneTileSmallIconImage);
MAKER_ROUTINE(F_WinphoneTileSmallBackgroundImage);
MAKER_ROUTINE(F_WinphoneNotSupported);
MAKER_ROUTINE(F_WinphoneNotSupportedZero);
MAKER_ROUTINE(F_WinphoneTileCycleImages);

// The GUI layer and the application surface's place.
MAKER_ROUTINE(F_DisplaySetGuiSize);
// Takes up to four optional arguments in the order x scale, y scale, x offset, y offset, and
// writes no result.
MAKER_ROUTINE(F_DisplaySetGuiMaximise);
MAKER_ROUTINE(F_DisplayGetGuiWidth);
MAKER_ROUTINE(F_DisplayGetGuiHeight);
MAKER_ROUTINE(F_DeviceMouseXToGui);
// Runs the same full mapping as the X routine and keeps the other coordinate, because a matrix
// with rotation or shear needs both inputs for either output.
MAKER_ROUTINE(F_DeviceMouseYToGui);
MAKER_ROUTINE(F_ApplicationGetPosition);

// Launching, digests and the release-mode switch.
MAKER_ROUTINE(F_Base64Encode);
MAKER_ROUTINE(F_Base64Decode);
MAKER_ROUTINE(F_Md5StringUnicode);
MAKER_ROUTINE(F_Md5StringUtf8);
MAKER_ROUTINE(F_Md5File);
MAKER_ROUTINE(F_Sha1StringUnicode);
MAKER_ROUTINE(F_Sha1StringUtf8);
MAKER_ROUTINE(F_Sha1File);
MAKER_ROUTINE(F_CvlReleaseMode);
MAKER_ROUTINE(F_ZbkPlayerRun);
MAKER_ROUTINE(F_ZbkPlayerRestarted);
MAKER_ROUTINE(F_ZbkPlayerLaunchArgs);

// The 370 rows in their order.
void Maker_RegisterFunctions();

// Results shared by the files of this folder.
void Maker_SetReal(RValue& result, double value);
// The other half of the pair: numbers go through Maker_SetReal, which also takes integers by
// conversion to double, and C strings come through here.
void Maker_SetText(RValue& result, const char* text);
