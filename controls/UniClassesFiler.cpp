// The form-property filers: UTF-8 and UTF-7 compatibility forms of the UTF-16 string and
// character properties.
#include "UniClasses.h"

// Every compatibility read consults this switch, so it takes effect only for form streams loaded
// after it is set.
bool ApplyWideFormProperties = false;

bool WideFormPropertyApplies(const TPersistent& instance) {
    if (!ApplyWideFormProperties) return false;
    // Anything that is not a component has no owner, so it never takes a compatibility value.
    const auto* component = dynamic_cast<const TComponent*>(&instance);
    const TComponent* owner = component ? component->Owner() : nullptr;
    return owner && !(owner->ComponentState() & csDesigning);
}

// ---------------------------------------------------------------------------------------------
// UTF-16 string properties

void TUniWideStringPropertyFiler::DefineProperties(TFiler& filer, TPersistent& instance, const std::string& propName) {
    instance_ = &instance;
    propInfo_ = GetPropInfo(instance, propName);
    // Only a writable UTF-16 string property gets the forms. The UTF-8 form has no writer, and
    // both forms are defined without data.
    if (propInfo_ && propInfo_->Kind == TTypeKind::tkWString && propInfo_->HasWriter()) {
        filer.DefineProperty(propName + "W", [this](TReader& reader) { ReadDataUTF8(reader); }, nullptr, false);
        filer.DefineProperty(propName + "_UTF7", [this](TReader& reader) { ReadDataUTF7(reader); },
                             [this](TWriter& writer) { WriteDataUTF7(writer); }, false);
    }
    instance_ = nullptr;
    propInfo_ = nullptr;
}

void TUniWideStringPropertyFiler::ReadDataUTF8(TReader& reader) {
    const WideString value = Utf8ToWide(reader.ReadString());
    // The value is read and decoded even when it is not applied, so the reader still consumes it.
    if (WideFormPropertyApplies(*instance_)) propInfo_->SetWStr(*instance_, value);
}

void TUniWideStringPropertyFiler::ReadDataUTF7(TReader& reader) {
    const WideString value = Utf7ToWide(reader.ReadString());
    if (WideFormPropertyApplies(*instance_)) propInfo_->SetWStr(*instance_, value);
}

void TUniWideStringPropertyFiler::WriteDataUTF7(TWriter& writer) {
    writer.WriteString(WideToUtf7(propInfo_->GetWStr(*instance_)));
}

// ---------------------------------------------------------------------------------------------
// UTF-16 character properties

void TUniWideCharPropertyFiler::DefineProperties(TFiler& filer, TPersistent& instance, const std::string& propName) {
    instance_ = &instance;
    propInfo_ = GetPropInfo(instance, propName);
    // Null unless the filer is a writer; HasData uses this to tell writing from reading.
    writer_ = dynamic_cast<TWriter*>(&filer);
    if (propInfo_ && propInfo_->Kind == TTypeKind::tkWChar && propInfo_->HasWriter()) {
        filer.DefineProperty(propName + "W", [this](TReader& reader) { ReadData_W(reader); },
                             [this](TWriter& writer) { WriteData_W(writer); }, HasData(filer));
        filer.DefineProperty(propName + "_UTF7", [this](TReader& reader) { ReadData_UTF7(reader); }, nullptr, false);
    }
    instance_ = nullptr;
    propInfo_ = nullptr;
    writer_ = nullptr;
}

bool TUniWideCharPropertyFiler::HasData(TFiler& filer) const {
    // A property that is not stored has no data. When reading, a stored property whose value
    // differs from any ancestor's counts as having data.
    if (!IsStoredProp(*instance_, *propInfo_)) return false;
    const int64_t value = propInfo_->GetOrd(*instance_);
    TPersistent* ancestor = filer.Ancestor();
    const bool ancestorHasIt = ancestor && GetPropInfo(*ancestor, propInfo_->Name) == propInfo_;
    if (ancestorHasIt && value == propInfo_->GetOrd(*ancestor)) return false;
    if (!writer_) return true;
    // A property that cannot be both read and written, or has no declared default, counts as
    // holding its default.
    if (!propInfo_->HasReader() || !propInfo_->Default) return false;
    // The ancestor's value takes the place of the declared default. With no ancestor and default
    // 0, 'A' (65) is stored and 0 is not.
    const int64_t defaultValue = ancestorHasIt ? propInfo_->GetOrd(*ancestor) : *propInfo_->Default;
    return value != defaultValue;
}

void TUniWideCharPropertyFiler::ReadData_W(TReader& reader) {
    // The character is kept as the property's ordinal value.
    propInfo_->SetOrd(*instance_, reader.ReadWideChar());
}

void TUniWideCharPropertyFiler::WriteData_W(TWriter& writer) {
    writer.WriteWideChar(char16_t(propInfo_->GetOrd(*instance_)));
}

void TUniWideCharPropertyFiler::ReadData_UTF7(TReader& reader) {
    const WideString value = Utf7ToWide(reader.ReadString());
    // Only the first UTF-16 unit of the decoded text counts; an empty text sets 0.
    propInfo_->SetOrd(*instance_, value.empty() ? 0 : value[0]);
}

// ---------------------------------------------------------------------------------------------

void DefineWideProperties(TFiler& filer, TPersistent& instance) {
    // A fresh filer is made for each property, so each set of definitions sees its own instance
    // and property info. Properties of other kinds get no compatibility forms.
    for (const TPropInfo* prop : GetPropList(instance)) {
        if (prop->Kind == TTypeKind::tkWString) {
            TUniWideStringPropertyFiler stringFiler;
            stringFiler.DefineProperties(filer, instance, prop->Name);
        } else if (prop->Kind == TTypeKind::tkWChar) {
            TUniWideCharPropertyFiler charFiler;
            charFiler.DefineProperties(filer, instance, prop->Name);
        }
    }
}
