// tallisk-xls-reader FILE: reads the first worksheet of a legacy workbook and
// writes its rows to the standard output for the roster import, which runs
// it as a child so that a fault in the workbook library ends only this process.
#include "roster/xls_child.h"
#include "roster/xls_reader.h"

#include <QFile>
#include <QString>

#include <cstdio>

int main(int argc, char** argv) {
    tallisk::LimitXlsReaderProcess();
    int first = 1;
    if (first < argc && QByteArray(argv[first]) == "--") {
        ++first;
    }
    if (argc - first != 1) {
        std::fputs("usage: tallisk-xls-reader [--] FILE\n", stderr);
        return 2;
    }
    const QString path = QFile::decodeName(argv[first]);
    const QByteArray answer = tallisk::EncodeSheetRead(tallisk::ReadXlsSheetHere(path));
    return std::fwrite(answer.constData(), 1, static_cast<std::size_t>(answer.size()), stdout) ==
                       static_cast<std::size_t>(answer.size()) &&
                   std::fflush(stdout) == 0
               ? 0
               : 1;
}
