#pragma once

#include <nlohmann/json.hpp>

#include <string>
#include <vector>

// The requests the media helper answers, one JSON array of strings per line: a command word
// and the file's URL (a "file:" URL in its encoded form, so a name that is not UTF-8 keeps its
// bytes). Each answer is one JSON object:
//
//     ["thumbnail", URL]   {"path": P}                   the file's thumbnail, stored in the shared
//                                                        thumbnail folder at P
//     ["dimensions", URL]  {"width": W, "height": H}     the first video track's size, its display
//                                                        matrix applied (a quarter turn makes W
//                                                        negative)
//     ["peaks", URL]       {"peaks": [512 numbers]}      the audio's peak in each 512th of the file
//
// and {"error": why} for anything else: a request of another form, a URL that is no local
// file, a file that cannot be read as such media.
namespace MediaRequests {

nlohmann::json answer(const std::vector<std::string>& words);

}  // namespace MediaRequests
