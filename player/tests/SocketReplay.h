// The server side recorded with the public reference movies that open an XMLSocket: a folder's
// socket.json is a JSON list of steps, {"type": "Send", "payload": [bytes]} (the server sends
// the bytes), {"type": "Disconnect"} (the server closes the connection) and
// {"type": "WaitForDisconnect"} (the server waits for the movie to close it). The replay plays
// that peer through the player's connector, one step each time the player reads, so that no
// network is needed.
#pragma once

#include <cctype>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "player/SWFPlayer.h"
#include "player/tests/PlayerTestUtil.h"

namespace playertest {

struct TSocketStep {
    enum TType { Send, Disconnect, WaitForDisconnect } Type = Send;
    std::string Payload;
};

// Reads socket.json's steps; false when the text is no list of such steps.
inline bool ParseSocketSteps(const std::string& Text, std::vector<TSocketStep>& Steps) {
    size_t at = 0;
    const auto skip = [&] {
        while (at < Text.size() && std::isspace(static_cast<unsigned char>(Text[at]))) ++at;
    };
    const auto expect = [&](char C) {
        skip();
        if (at >= Text.size() || Text[at] != C) return false;
        ++at;
        return true;
    };
    const auto readString = [&](std::string& Out) {
        if (!expect('"')) return false;
        const size_t end = Text.find('"', at);
        if (end == std::string::npos) return false;
        Out = Text.substr(at, end - at);
        at = end + 1;
        return true;
    };
    if (!expect('[')) return false;
    skip();
    if (at < Text.size() && Text[at] == ']') return true;
    for (;;) {
        if (!expect('{')) return false;
        TSocketStep step;
        bool typed = false;
        for (;;) {
            std::string key, type;
            if (!readString(key) || !expect(':')) return false;
            if (key == "type") {
                if (!readString(type)) return false;
                if (type == "Send") step.Type = TSocketStep::Send;
                else if (type == "Disconnect") step.Type = TSocketStep::Disconnect;
                else if (type == "WaitForDisconnect") step.Type = TSocketStep::WaitForDisconnect;
                else return false;
                typed = true;
            } else if (key == "payload") {
                if (!expect('[')) return false;
                skip();
                while (at < Text.size() && Text[at] != ']') {
                    int byte = 0;
                    const size_t start = at;
                    while (at < Text.size() && at - start < 3 && std::isdigit(static_cast<unsigned char>(Text[at])))
                        byte = byte * 10 + (Text[at++] - '0');
                    if (at == start || byte > 255) return false;
                    step.Payload += char(byte);
                    skip();
                    if (at < Text.size() && Text[at] == ',') ++at;
                    skip();
                }
                if (!expect(']')) return false;
            } else {
                return false;
            }
            if (expect(',')) continue;
            if (!expect('}')) return false;
            break;
        }
        if (!typed) return false;
        Steps.push_back(std::move(step));
        if (expect(',')) continue;
        return expect(']');
    }
}

// The recorded server: each read takes the next step (the bytes of a Send, the end of a
// Disconnect); WaitForDisconnect, and the end of the steps, keep the connection open.
class TSocketReplay : public TSWFConnection {
public:
    explicit TSocketReplay(std::vector<TSocketStep> Steps) : Steps_(std::move(Steps)) {}
    void Send(const std::string&) override {}
    bool Receive(std::string& Out, size_t Max) override {
        if (Next_ >= Steps_.size() || Steps_[Next_].Type == TSocketStep::WaitForDisconnect) return true;
        const TSocketStep& step = Steps_[Next_++];
        if (step.Type == TSocketStep::Disconnect) return false;
        Out += step.Payload.substr(0, Max);
        return true;
    }
    void Close() override {}

private:
    std::vector<TSocketStep> Steps_;
    size_t Next_ = 0;
};

// Gives the player of the movie in Dir the server its socket.json records, for every connection
// the movie opens; false when the file cannot be read. A folder without one leaves the player
// without a connector.
inline bool ReplaySocket(TSWFPlayer& Player, const std::filesystem::path& Dir, std::string& Error) {
    const std::filesystem::path file = Dir / "socket.json";
    if (!std::filesystem::exists(file)) return true;
    std::vector<TSocketStep> steps;
    if (!ParseSocketSteps(ReadTextFile(file), steps)) {
        Error = "socket.json not understood";
        return false;
    }
    Player.SetConnector([steps](const std::string&, int) { return std::make_unique<TSocketReplay>(steps); });
    return true;
}

}  // namespace playertest
