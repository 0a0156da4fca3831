#pragma once
// Cutting text into fields and number tokens. Positions are UTF-16 code units
// counted from 1; a position past the end means nothing is left to read.
#include "Manager.h"

#include <QString>
#include <QStringList>
#include <array>
#include <cstdint>
#include <vector>

using T256Strings = std::array<QString, 256>;
using TStringArray = std::vector<QString>;

class TStringManager;
class TAbstractStringManager : public TManager<TStringManager> {};

class TStringManager : public TAbstractStringManager {
public:
    TStringManager();

    // Every character of sDivide is a divider. Runs of dividers never yield empty fields.
    bool GetNextField(const QString& sMix, const QString& sDivide, int32_t& startID, QString& sField,
                      bool JumpToNextFieldStart) const;
    // At most 256 fields; unused entries read "0". With addDivStr, fields carry sDiv in front
    // (the first one only when mixStr starts with sDiv).
    bool GetT256Strings(const QString& mixStr, const QString& sDiv, int32_t& incNum, T256Strings& aStrs,
                        bool addDivStr) const;
    // The token of "+-.0123456789" at the cursor (a sign only first); not validated.
    bool GetNextNumber(const QString& sMix, int32_t& startID, QString& sNumber, bool JumpToNextNumberStart,
                       bool JumpToNextStartID) const;
    // As GetNextNumber; a lone sign is joined to the number token that follows it.
    bool GetNextNumber01(const QString& sMix, int32_t& startID, QString& sNumber, bool JumpToNextNumberStart,
                         bool JumpToNextStartID) const;
    // The run of non-number characters at the cursor.
    bool GetNextAlphabet(const QString& sMix, int32_t& startID, QString& sAlpha, bool JumpToNextAlphabetStart,
                         bool JumpToNextStartID) const;
    // As GetNextAlphabet, ASCII letters only.
    bool GetNextAlphabet_A2Z(const QString& sMix, int32_t& startID, QString& sAlpha, bool JumpToNextAlphabetStart,
                             bool JumpToNextStartID) const;
    // As GetNextAlphabet; number characters and those of sExtraDiv are skipped first and end the run.
    bool GetNextAlphabet01(const QString& sMix, int32_t& startID, QString& sAlpha, bool JumpToNextAlphabetStart,
                           bool JumpToNextStartID, const QString& sExtraDiv) const;

    // Split at the divider word, keeping empty inner pieces; only the last piece is trimmed.
    void DivideString(const QString& divStr, const QString& Str, TStringArray& Strs) const;
    void DivideString01(const QString& divStr, const QString& Str, QStringList* aStrs) const;
    // Every non-empty field between divider characters, no count limit.
    void DivideString02(const QString& sDivideChars, const QString& Str, QStringList* aStrs) const;
    // Runs of number-start characters and runs of other characters, after RegularString.
    void DivideStringNum(const QString& str, QStringList* Strs) const;
    void DivideStringNum(const QString& str, TStringArray& Strs) const; // at most 256 runs
    void DivideStringNum_e(const QString& str, TStringArray& Strs) const; // "e" is a number character

    void TrimLeadTailBlank(QString& str) const;
    void TrimLeadTailChar(QString& str, QChar delCh) const;
    void RegularString(QString& str) const;
    void DeleteCharacter(QString& str, QChar delCh) const;
    void DeleteAllBlank(QString& str) const;
    void Delete_DuplicateT256Strings(T256Strings& a256s, int32_t& strNum) const;

    // Position of subStr in str[frId..min(toId, length)], counted from frId; 0 absent, -1 empty window.
    int32_t PosEx(const QString& subStr, const QString& str, int32_t frId, int32_t toId) const;
    // Absolute position of subStr inside the optional window; atId 0 absent, -1 invalid arguments.
    bool GetSubString(const QString& subStr, const QString& str, int32_t& subSTrL, int32_t& atId,
                      const int32_t* pSttId = nullptr, const int32_t* pEndId = nullptr) const;

    // Locale number; raises EConvertError for a text that is not a number.
    void StringToDecimal_Decimal(const QString& sVal, int32_t M, int32_t N, double& fVal) const;
    // Integer text / 10^N; with "." read as a decimal. A non-integer leaves fVal unchanged.
    void StringToDecimal_LeadZeroOmitted(const QString& sVal, int32_t M, int32_t N, double& fVal) const;
    // Padded with "0" to M + N digits, then / 10^N. A non-integer leaves fVal unchanged.
    void StringToDecimal_TailZeroOmitted(const QString& sVal, int32_t M, int32_t N, double& fVal) const;
};

extern TStringManager* StringManager;
