#pragma once
/// The datasheet field loaders: each fills one field-data record for one field of a label or
/// datasheet page (the root) from the field's stored text, in mode 1 with the value the field's
/// route reaches in the model now, works out the field's state bits, and marks the record
/// (0x100) when it differs from a second text (the issued copy). One loader per field kind.
///
/// Modes: 1 reads the current value from the model; 4 skips the comparison; any other keeps the
/// stored value and compares.

#include "labels/fieldutils.h"
#include "labels/lmfielddata.h"

/// A loader's arguments: context (may be null: no index offsets), the root that carries the
/// field, the field's definition, the mode, the stored and the compared text (either may be
/// null) and the record to fill.
using FieldLoader = HRESULT(FieldEvaluationContext* context, LMObject* root, LMQTemplateField* definition, LONG mode,
                            BSTR stored, BSTR compared, LMFieldData& record);

/// The loader of a field kind (FieldDataSchema::Kind); the kinds differ in the value read in
/// mode 1 and in what the field definition supplies. Made for kinds 1 to 8.
template <LONG Kind>
HRESULT LoadFieldData(FieldEvaluationContext* context, LMObject* root, LMQTemplateField* definition, LONG mode,
                      BSTR stored, BSTR compared, LMFieldData& record);

inline constexpr FieldLoader* LoadStringFieldData = &LoadFieldData<FieldDataSchema::KindString>;
inline constexpr FieldLoader* LoadRealFieldData = &LoadFieldData<FieldDataSchema::KindReal>;
inline constexpr FieldLoader* LoadIntegerFieldData = &LoadFieldData<FieldDataSchema::KindInteger>;
inline constexpr FieldLoader* LoadBoolFieldData = &LoadFieldData<FieldDataSchema::KindBool>;
inline constexpr FieldLoader* LoadFieldDataType5 = &LoadFieldData<FieldDataSchema::KindDate>;
inline constexpr FieldLoader* LoadFieldDataType6 = &LoadFieldData<FieldDataSchema::KindSketch>;
inline constexpr FieldLoader* LoadFieldDataType7 = &LoadFieldData<FieldDataSchema::KindCheck>;
/// Radio: the value is the option's number ("-1": none).
inline constexpr FieldLoader* LoadFieldDataType8 = &LoadFieldData<FieldDataSchema::KindRadio>;

/// 0 when the two records hold the same field data by a's kind, 1 when they differ. With
/// emptyDiffers, a record whose value texts are empty counts as different.
int CompareFieldData(const LMFieldData& a, const LMFieldData& b, bool emptyDiffers);

/// Assigns the record's value, prefix, postfix and substitution (null stays null).
void SetNumberTexts(LMFieldData& record, BSTR value, BSTR prefix, BSTR postfix, BSTR substitution);
