#include "data/salesrules.h"

#include <limits>

#include "data/Tableuni.h"
#include "data/datafile.h"
#include "data/suiterules.h"
#include "env/userdialogs.h"

namespace data {

qint64 HentNesteSalgNummer(TDataFiler&, db::Table& header) {
    try {
        if (!header.isEmpty()) {
            header.last();
            const qint64 last = header.fieldByName(QStringLiteral("Nummer")).asInteger();
            if (last == std::numeric_limits<qint32>::max())
                throw db::Error(QStringLiteral("for stort nummer"));
            return last + 1;
        }
        env::ShowMessageForm(QStringLiteral("Angi nummeret du vil starte på:"), QString(),
                             QString(), env::MessageKind::Input);
        bool ok = false;
        const int typed = env::MessageFormAnswer().trimmed().toInt(&ok);
        if (!ok) throw db::Error(QStringLiteral("ikke et heltall"));
        return typed;
    } catch (const std::exception&) {
        env::ShowMessageForm(QStringLiteral("Feil ved oppretting av nytt nummer!"), QString(),
                             QString(), env::MessageKind::Error);
        return 1;
    }
}

void ArmSalesRules(TDataFiler& module) {
    (void)module;
}

}  // namespace data
