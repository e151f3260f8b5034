#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace wire {

// Runs one request (its words, command word first) and writes its reply object, and any
// lines that go before it, to the loop's output without the line feed that ends the reply.
using RequestHandler = std::function<void(const std::vector<std::string>& words)>;

// The request loop of a helper program. Reads one request line at a time from `input` and has
// `handle` answer it on `output`, then ends the answer with one line feed. A line longer than
// maximumLineBytes is answered {"error": tooLongText}, unread, and the loop goes on. The loop
// ends at the end of the input; at a line that is not a JSON array of strings, which gets no
// answer; and when an answer cannot be written, as no one is left to read the next.
void serveRequests(int input, int output, std::string_view tooLongText, const RequestHandler& handle);

}  // namespace wire
