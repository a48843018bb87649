#include "swf/SWFObjectsActions.h"

#include <algorithm>
#include <typeinfo>
#include <vector>

#include "rtl/SysUtils.h"
#include "swf/SWFObjectsActionsCatalogue.h"

// ---------------------------------------------------------------------------------------------
// TSWFAction

void TSWFAction::Assign(const TSWFAction& Source) {
    if (typeid(Source) != typeid(*this)) throw EInvalidCast(SInvalidCast);
    Length = Source.Length;
}

void TSWFAction::ReadFromStream(TBitsEngine& BE) {
    BE.Stream->Seek(Length, TSeekOrigin::soCurrent);
}

void TSWFAction::WriteToStream(TBitsEngine& BE) {
    if (ActionCode == actionByteCode || ActionCode == actionOffsetMarker) {
        WriteActionBody(BE);
        return;
    }
    if (ActionCode < 0x80) {
        BE.WriteByte(ActionCode);
        return;
    }
    // The body is built first: its length goes in front of it.
    TMemoryStream body;
    TBitsEngine bodyEngine(body);
    WriteActionBody(bodyEngine);
    bodyEngine.FlushBits(true);
    if (body.Size() > 0xFFFF)
        throw EWriteError(Format("Action %s: its body of %d bytes does not fit a record (65535 at most)",
                                 ActionNameByCode(ActionCode, false), body.Size()));
    Length = static_cast<uint16_t>(body.Size());
    BE.WriteByte(ActionCode);
    BE.WriteWord(Length);
    BE.WriteChars(body.Memory(), Length);
}

uint32_t TSWFAction::GetFullSize() const {
    if (ActionCode == actionOffsetMarker) return 0;
    if (ActionCode == actionByteCode) {
        const auto* raw = dynamic_cast<const TSWFActionByteCode*>(this);
        return raw ? static_cast<uint32_t>(raw->Data.size()) : 0;
    }
    return ActionCode < 0x80 ? 1 : uint32_t(Length) + 3;
}

IXMLNode TSWFAction::AddToXML(IXMLNode ParentNode) {
    IXMLNode node = ParentNode.AddChild(ActionCode == actionOffsetMarker
                                            ? std::string("Offset")
                                            : ActionNameByCode(ActionCode, false));
    WriteToXML(node);
    return node;
}

// ---------------------------------------------------------------------------------------------
// Markers

void TSWFOffsetMarker::Assign(const TSWFAction& Source) {
    TSWFAction::Assign(Source);
    const auto& source = static_cast<const TSWFOffsetMarker&>(Source);
    Resolved = source.Resolved;
    IsBackward = source.IsBackward;
    Label = source.Label;
    OffsetSize = source.OffsetSize;
    Enabled = source.Enabled;
}

void TSWFOffsetMarker::WriteField(TBitsEngine& BE, int64_t Value) const {
    const int bits = 8 * (OffsetSize > 4 ? 4 : OffsetSize);
    if (bits == 0) return;
    const int64_t lowest = -(int64_t(1) << (bits - 1));
    const int64_t highest = (int64_t(1) << (SignedReference ? bits - 1 : bits)) - 1;
    if (Value < lowest || Value > highest)
        throw EWriteError(Format("Branch target \"%s\" is %d bytes away; its %d-byte field cannot hold that",
                                 Label, Value, int(OffsetSize)));
    for (int shift = 0; shift < bits; shift += 8) BE.WriteByte(static_cast<uint8_t>(Value >> shift));
}

void TSWFOffsetMarker::WriteReference(TBitsEngine& BE) {
    if (!Enabled) return;
    if (IsBackward) {
        // A negative distance measured from the end of the field.
        WriteField(BE, -(int64_t(ReferencePosition) + OffsetSize - Position));
    } else {
        Position = ReferencePosition;
        PlaceholderPending_ = true;
        WriteField(BE, 0);
    }
}

void TSWFOffsetMarker::WriteActionBody(TBitsEngine& BE) {
    Resolved = true;
    if (!Enabled) return;
    const int64_t here = BE.Stream->Position();
    if (IsBackward) {
        Position = static_cast<int32_t>(here);
        return;
    }
    if (!PlaceholderPending_) return;
    PlaceholderPending_ = false;
    BE.Stream->SetPosition(Position);
    WriteField(BE, here - Position - OffsetSize);
    BE.Stream->SetPosition(here);
}

void TSWFOffsetMarker::ReadFromXML(const IXMLNode& Node) {
    Label = Node.Attributes("Label").AsString();
}

void TSWFOffsetMarker::WriteToXML(IXMLNode Node) {
    Node.SetAttribute("Label", Label);
}

void TSWFTryOffsetMarker::WriteActionBody(TBitsEngine& BE) {
    Resolved = true;
    const int64_t here = BE.Stream->Position();
    WrittenAt_ = here;
    if (!Enabled) return;
    if (IsBackward) {
        Position = static_cast<int32_t>(here);
        return;
    }
    if (!PlaceholderPending_) return;
    PlaceholderPending_ = false;
    // The block runs from the end of the block before it (or of the Try record) to this marker.
    const int64_t blockStart = PreviousMarker ? PreviousMarker->WrittenAt_ : BlockStart_;
    BE.Stream->SetPosition(Position);
    WriteField(BE, here - blockStart);
    BE.Stream->SetPosition(here);
}

TSWFMarkerSlot::~TSWFMarkerSlot() = default;

void TSWFMarkerSlot::Set(TSWFOffsetMarker* Marker) {
    if (Marker == marker_) return;
    owned_.reset();
    marker_ = Marker;
}

std::unique_ptr<TSWFOffsetMarker> TSWFMarkerSlot::Release() {
    if (owned_) owned_->Holder_ = nullptr;
    return std::move(owned_);
}

void FreeUnplacedBranchTarget(TSWFOffsetMarker*& Target) {
    if (!Target || !Target->Holder_) return;
    TSWFMarkerSlot* slot = Target->Holder_;
    slot->marker_ = nullptr;
    slot->owned_.reset();
    Target = nullptr;
}

// ---------------------------------------------------------------------------------------------
// TSWFActionList

void TSWFActionList::SetAction(int Index, std::unique_ptr<TSWFAction> Action) {
    if (!Action) throw EListError("An action list entry cannot be empty");
    Delete(Index);
    Insert(Index, std::move(Action));
}

namespace {

void CheckHeldByBranch(const TSWFOffsetMarker* Marker) {
    if (!Marker || !Marker->HeldByBranch())
        throw EListError("Only a marker that a branch action still owns can be given to an action list");
}

}  // namespace

int TSWFActionList::AddMarker(TSWFOffsetMarker* Marker) {
    CheckHeldByBranch(Marker);
    std::unique_ptr<TSWFOffsetMarker> owned = Marker->Holder_->Release();
    owned->Resolved = true;
    return Add(std::move(owned));
}

void TSWFActionList::InsertMarker(int Index, TSWFOffsetMarker* Marker) {
    CheckHeldByBranch(Marker);
    if (Index < 0 || Index > Count()) RaiseListIndexError(Index);
    std::unique_ptr<TSWFOffsetMarker> owned = Marker->Holder_->Release();
    owned->Resolved = true;
    Insert(Index, std::move(owned));
}

// ---------------------------------------------------------------------------------------------
// Reading a list

namespace {

// The body of one record: an action reads its fields from here and from nowhere else. A read past
// the end is noted, so that a record whose fields run past its length is reported.
class TRecordBodyStream : public TReadOnlyMemoryStream {
public:
    explicit TRecordBodyStream(const TBytes& Body)
        : TReadOnlyMemoryStream(Body.data(), static_cast<int64_t>(Body.size())) {}
    int64_t Read(void* buffer, int64_t count) override {
        const int64_t got = TReadOnlyMemoryStream::Read(buffer, count);
        if (got < count) Overrun = true;
        return got;
    }
    bool Overrun = false;
};

// Turns the offsets and block sizes of the branches among the records from entry First on into
// disabled markers at their targets. A marker goes in front of the record that starts at its
// target (or after the last record). Where several markers share a target, a forward marker is put
// ahead of those placed before it and a backward one after them. The targets are found by binary
// search over the records' offsets and the list is rebuilt once, so a block with many branches
// takes no more than n log n steps.
class TBranchTargetPlacer {
public:
    TBranchTargetPlacer(TSWFActionList& Actions, int First) : Actions_(Actions), First_(First) {
        // Byte offsets of the records, from the first one read; the last is the end of the block.
        Starts_.push_back(0);
        for (int k = First; k < Actions.Count(); ++k) Starts_.push_back(Starts_.back() + Actions[k]->GetFullSize());
    }

    void Run() {
        for (int i = First_; i < Actions_.Count(); ++i) {
            TSWFAction* action = Actions_[i];
            if (auto* jump = dynamic_cast<TSWFActionJump*>(action)) {
                TSWFOffsetMarker* marker = jump->GetMarker();
                marker->IsBackward = jump->BranchOffset() < 0;
                Place(i, marker, jump->BranchOffset());
            } else if (auto* with = dynamic_cast<TSWFActionWith*>(action)) {
                Place(i, Forward(with->GetMarker()), with->Size());
            } else if (auto* function = dynamic_cast<TSWFActionDefineFunction*>(action)) {
                Place(i, Forward(function->GetMarker()), function->CodeSize());
            } else if (auto* function2 = dynamic_cast<TSWFActionDefineFunction2*>(action)) {
                Place(i, Forward(function2->GetMarker()), function2->CodeSize());
            } else if (auto* block = dynamic_cast<TSWFActionTry*>(action)) {
                const std::string number = IntToStr(++Counter_);
                TSWFTryOffsetMarker* tryMarker = block->GetTryMarker();
                Forward(tryMarker)->Label = "Try " + number;
                Place(i, tryMarker, block->TrySize());
                if (block->HasCatch) {
                    TSWFTryOffsetMarker* catchMarker = block->GetCatchMarker();
                    Forward(catchMarker)->Label = "Catch " + number;
                    Place(i, catchMarker, int32_t(block->TrySize()) + block->CatchSize());
                }
                if (block->HasFinally) {
                    TSWFTryOffsetMarker* finallyMarker = block->GetFinallyMarker();
                    Forward(finallyMarker)->Label = "Finally " + number;
                    Place(i, finallyMarker,
                          int32_t(block->TrySize()) + (block->HasCatch ? block->CatchSize() : 0) + block->FinallySize());
                }
            }
        }
        Rebuild();
    }

private:
    struct TPlacement {
        int Record;        // index (from First) of the record the marker goes in front of
        bool Backward;
        int Sequence;      // order of placing
        TSWFOffsetMarker* Marker;
    };

    static TSWFOffsetMarker* Forward(TSWFOffsetMarker* Marker) {
        Marker->IsBackward = false;
        return Marker;
    }

    // M's target lies D bytes from the end of entry I.
    void Place(int I, TSWFOffsetMarker* M, int32_t D) {
        // The branch keeps its static value; the marker only names the target.
        M->Enabled = false;
        if (D == 0) return;
        const int64_t target = Starts_[size_t(I - First_) + 1] + D;
        if (target > Starts_.back())
            throw EListError(Format("The branch of action %d reaches %d bytes past the end of its action list", I,
                                    target - Starts_.back()));
        const auto found = std::lower_bound(Starts_.begin(), Starts_.end(), target);
        if (found == Starts_.end() || *found != target) {
            // Inside a record, or before the first one.
            M->Label = "Error Size offset: " + IntToStr(D);
            M->Resolved = false;
            return;
        }
        if (M->Label.empty()) M->Label = "label " + IntToStr(++Counter_);
        Placements_.push_back({int(found - Starts_.begin()), D < 0, int(Placements_.size()), M});
    }

    void Rebuild() {
        if (Placements_.empty()) return;
        std::sort(Placements_.begin(), Placements_.end(), [](const TPlacement& a, const TPlacement& b) {
            if (a.Record != b.Record) return a.Record < b.Record;
            if (a.Backward != b.Backward) return !a.Backward;
            return a.Backward ? a.Sequence < b.Sequence : a.Sequence > b.Sequence;
        });
        std::vector<std::unique_ptr<TSWFAction>> records(size_t(Actions_.Count() - First_));
        for (int k = Actions_.Count() - 1; k >= First_; --k) records[size_t(k - First_)] = Actions_.Extract(k);
        size_t next = 0;
        for (size_t record = 0; record <= records.size(); ++record) {
            while (next < Placements_.size() && size_t(Placements_[next].Record) == record)
                Actions_.AddMarker(Placements_[next++].Marker);
            if (record < records.size()) Actions_.Add(std::move(records[record]));
        }
    }

    TSWFActionList& Actions_;
    const int First_;
    std::vector<int64_t> Starts_;
    std::vector<TPlacement> Placements_;
    uint16_t Counter_ = 0;
};


// An end action that records follow: kept as a raw block whose first byte is the end action, so
// that the list writes back byte for byte and branches can reach the records after it.
std::unique_ptr<TSWFActionByteCode> StoredEnd(TBytes Tail = {}) {
    auto end = std::make_unique<TSWFActionByteCode>();
    end->Data.push_back(0);
    end->Data.insert(end->Data.end(), Tail.begin(), Tail.end());
    return end;
}

// Appends the records from the stream's position up to Limit. With StopAtEnd the first end action
// ends the reading and the position after it is returned; otherwise end actions are kept as entries.
// -1 when the records reach Limit.
int64_t ReadRecords(TBitsEngine& BE, TSWFActionList& Actions, int64_t Start, int64_t Limit, bool StopAtEnd) {
    TStream& stream = *BE.Stream;
    while (stream.Position() < Limit) {
        const int64_t recordStart = stream.Position();
        const uint8_t code = BE.ReadByte();
        if (code == 0) {
            if (StopAtEnd) return stream.Position();
            // An end action as the last byte is the list's own end, which the writer adds again.
            if (stream.Position() < Limit) Actions.Add(StoredEnd());
            continue;
        }

        uint16_t length = 0;
        TBytes body;
        if (code >= 0x80) {
            if (Limit - stream.Position() < 2)
                throw EReadError(Format("Action %s at offset %d: its length runs past the end of the action list",
                                        ActionNameByCode(code, false), recordStart - Start));
            length = BE.ReadWord();
            const int64_t remaining = Limit - stream.Position();
            if (length > remaining)
                throw EReadError(Format("Action %s at offset %d claims %d bytes, but only %d remain in the action list",
                                        ActionNameByCode(code, false), recordStart - Start,
                                        int(length), remaining));
            body.resize(length);
            if (length > 0) stream.ReadBuffer(body.data(), length);
        }

        // The internal codes never stand in a file as such: a record carrying one is kept raw.
        std::unique_ptr<TSWFAction> action;
        if (code != actionByteCode && code != actionOffsetMarker) action = ActionCodeToObject(code);
        if (action) {
            action->Length = length;
            if (code >= 0x80) {
                TRecordBodyStream view(body);
                TBitsEngine viewEngine(view);
                action->ReadFromStream(viewEngine);
                if (view.Overrun)
                    throw EReadError(Format("Action %s at offset %d: its fields run past its length of %d bytes",
                                            ActionNameByCode(code, false), recordStart - Start,
                                            int(length)));
                // The record occupies its declared length in the list, whatever its reader consumed.
                action->Length = length;
            }
        } else {
            auto raw = std::make_unique<TSWFActionByteCode>();
            raw->Data.push_back(code);
            if (code >= 0x80) {
                raw->Data.push_back(static_cast<uint8_t>(length));
                raw->Data.push_back(static_cast<uint8_t>(length >> 8));
                raw->Data.insert(raw->Data.end(), body.begin(), body.end());
            }
            action = std::move(raw);
        }
        Actions.Add(std::move(action));
    }
    return -1;
}

}  // namespace

void ReadActionList(TBitsEngine& BE, TSWFActionList& Actions, int64_t BodyLength) {
    TStream& stream = *BE.Stream;
    const int first = Actions.Count();
    const int64_t start = stream.Position();
    int64_t limit = start + (BodyLength > 0 ? BodyLength : 0);
    const int64_t streamSize = stream.Size();
    if (limit > streamSize) limit = streamSize;

    const int64_t afterEnd = ReadRecords(BE, Actions, start, limit, true);
    if (afterEnd >= 0 && afterEnd < limit) {
        // Bytes after the end action: a branch may jump there, so they are read as records too.
        // Bytes that are no records (padding, garbage) stay one raw block behind the end action.
        const int tailFirst = Actions.Count();
        Actions.Add(StoredEnd());
        try {
            ReadRecords(BE, Actions, start, limit, false);
            TBranchTargetPlacer(Actions, first).Run();
            return;
        } catch (const EReadError&) {
        } catch (const EListError&) {
        }
        while (Actions.Count() > tailFirst) Actions.Delete(Actions.Count() - 1);
        TBytes tail(size_t(limit - afterEnd));
        stream.SetPosition(afterEnd);
        stream.ReadBuffer(tail.data(), int64_t(tail.size()));
        // A last end action is the list's own, which the writer adds again.
        if (tail.back() == 0) tail.pop_back();
        Actions.Add(StoredEnd(std::move(tail)));
    }
    TBranchTargetPlacer(Actions, first).Run();
}

// ---------------------------------------------------------------------------------------------
// Copying a list

namespace {

// The copy in Dest of a marker of Source; EListError when the marker is no entry of Source.
TSWFOffsetMarker* CopiedMarker(const TSWFActionList& Source, TSWFActionList& Dest, int Base,
                               const TSWFOffsetMarker* Marker) {
    const int index = Source.IndexOf(Marker);
    if (index < 0)
        throw EListError(Format("Branch target \"%s\" is not an entry of the action list being copied",
                                Marker->Label));
    return static_cast<TSWFOffsetMarker*>(Dest[Base + index]);
}

TSWFTryOffsetMarker* CopiedTryMarker(const TSWFActionList& Source, TSWFActionList& Dest, int Base,
                                     const TSWFTryOffsetMarker* Marker) {
    auto* copy = dynamic_cast<TSWFTryOffsetMarker*>(CopiedMarker(Source, Dest, Base, Marker));
    if (!copy) throw EInvalidCast(SInvalidCast);
    return copy;
}

}  // namespace

void CopyActionList(const TSWFActionList& Source, TSWFActionList& Dest) {
    const int base = Dest.Count();
    for (const TSWFAction* source : Source) {
        std::unique_ptr<TSWFAction> copy;
        if (dynamic_cast<const TSWFTryOffsetMarker*>(source))
            copy = std::make_unique<TSWFTryOffsetMarker>();
        else
            copy = ActionCodeToObject(source->ActionCode);
        if (!copy) throw EInvalidCast(SInvalidCast);
        TSWFAction* target = copy.get();
        Dest.Add(std::move(copy));
        target->Assign(*source);
    }

    // Branches built in memory write through their markers: point the copies at the copied ones.
    for (int j = 0; j < Source.Count(); ++j) {
        const TSWFAction* source = Source[j];
        TSWFAction* target = Dest[base + j];
        if (const auto* jump = dynamic_cast<const TSWFActionJump*>(source)) {
            if (!jump->StaticOffset && jump->Marker())
                static_cast<TSWFActionJump*>(target)->SetMarker(CopiedMarker(Source, Dest, base, jump->Marker()));
        } else if (const auto* with = dynamic_cast<const TSWFActionWith*>(source)) {
            if (!with->StaticSize && with->Marker())
                static_cast<TSWFActionWith*>(target)->SetMarker(CopiedMarker(Source, Dest, base, with->Marker()));
        } else if (const auto* function = dynamic_cast<const TSWFActionDefineFunction*>(source)) {
            if (!function->StaticSize && function->Marker())
                static_cast<TSWFActionDefineFunction*>(target)->SetMarker(
                    CopiedMarker(Source, Dest, base, function->Marker()));
        } else if (const auto* function2 = dynamic_cast<const TSWFActionDefineFunction2*>(source)) {
            if (!function2->StaticSize && function2->Marker())
                static_cast<TSWFActionDefineFunction2*>(target)->SetMarker(
                    CopiedMarker(Source, Dest, base, function2->Marker()));
        } else if (const auto* block = dynamic_cast<const TSWFActionTry*>(source)) {
            if (block->StaticSizes) continue;
            auto* copy = static_cast<TSWFActionTry*>(target);
            if (block->TryMarker()) copy->SetTryMarker(CopiedTryMarker(Source, Dest, base, block->TryMarker()));
            if (block->HasCatch && block->CatchMarker())
                copy->SetCatchMarker(CopiedTryMarker(Source, Dest, base, block->CatchMarker()));
            if (block->HasFinally && block->FinallyMarker())
                copy->SetFinallyMarker(CopiedTryMarker(Source, Dest, base, block->FinallyMarker()));
        }
    }
}

// ---------------------------------------------------------------------------------------------
// Finding the end of an action stream

int64_t FindActionListEnd(TBitsEngine& BE) {
    TStream& stream = *BE.Stream;
    const int64_t start = stream.Position();
    const int64_t size = stream.Size();
    int64_t position = start;
    while (position < size) {
        stream.SetPosition(position);
        const uint8_t code = BE.ReadByte();
        ++position;
        if (code == 0) {
            stream.SetPosition(start);
            return position;
        }
        if (code >= 0x80) {
            if (size - position < 2) break;
            const uint16_t length = BE.ReadWord();
            position += 2 + int64_t(length);
        }
    }
    stream.SetPosition(start);
    throw EReadError("The action block has no end action");
}
