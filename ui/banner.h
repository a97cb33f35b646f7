#pragma once
// The picture the loudspeaker test shows: blanks and '+' only, one pixel per
// '+', lines separated by CR LF.

extern const char *const kBannerPicture;
