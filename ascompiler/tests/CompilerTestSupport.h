// A compile context made current for one test, with a unit and a script to emit into, and helpers
// that show an action list as bytes or as a short text.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ascompiler/ConstPool.h"
#include "ascompiler/ParseTreeBase.h"
#include "movie/FlashObjectsActions.h"
#include "swf/SWFObjectsActionsCatalogue.h"
#include "swf/SWFObjectsPush.h"
#include "swf/SWFTools.h"

class CompilerFixture : public ::testing::Test {
protected:
    CompilerFixture() {
        SetCurrentContext(&context);
        context.SetCurrentUnit(&unit);
        context.SetCurrentScript(&script);
    }
    ~CompilerFixture() override { SetCurrentContext(nullptr); }

    TStrId Id(const std::string& Text) { return context.StringTable().Intern(Text); }
    TSWFActionList& Actions() { return script.Actions(); }

    TCompileServices context;
    TFlashActionScript script{nullptr};
    TCompileUnit unit{&script};
};

// The records as an action stream writes them.
inline std::vector<uint8_t> ActionBytes(TSWFActionList& List) {
    TMemoryStream stream;
    TBitsEngine BE(stream);
    for (TSWFAction* action : List) action->WriteToStream(BE);
    const uint8_t* data = stream.Memory();
    return std::vector<uint8_t>(data, data + stream.Size());
}

// One word per entry: "pool", "fn:<name>", "marker", "push<count>", "pop", else the code in hex.
inline std::string Describe(const TSWFActionList& List) {
    std::string text;
    for (TSWFAction* action : List) {
        if (!text.empty()) text += ' ';
        if (auto* function = dynamic_cast<TSWFActionDefineFunction2*>(action)) text += "fn:" + function->FunctionName;
        else if (auto* function1 = dynamic_cast<TSWFActionDefineFunction*>(action)) text += "fn1:" + function1->FunctionName;
        else if (auto* push = dynamic_cast<TSWFActionPush*>(action)) text += "push" + std::to_string(push->GetValueCount());
        else if (action->ActionCode == 0x88) text += "pool";
        else if (action->ActionCode == 0xFF) text += "marker";
        else if (action->ActionCode == 0x17) text += "pop";
        else text += IntToHex(static_cast<int32_t>(action->ActionCode), 2);
    }
    return text;
}
