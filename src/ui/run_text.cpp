#include "ui/run_text.h"

#include <QStringDecoder>

#include "services/text.h"

namespace vantorel {

QString DecodeRunText(const std::string& bytes) {
  QString text;
  if (DetectCodePage(bytes) == CodePage::kUtf8) {
    text = QString::fromStdString(bytes);
  } else {
    // GBK comes from ICU; without it the bytes are shown as UTF-8 with
    // replacement characters rather than dropped.
    QStringDecoder gbk("GBK");
    if (gbk.isValid()) {
      text = gbk.decode(QByteArrayView(bytes.data(), static_cast<qsizetype>(bytes.size())));
    } else {
      text = QString::fromStdString(bytes);
    }
  }
  text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
  text.replace(QLatin1Char('\r'), QLatin1Char('\n'));
  return text;
}

std::string ToRunText(const QString& text) { return text.toStdString(); }

QString FromRunText(const std::string& text) { return QString::fromStdString(text); }

}  // namespace vantorel
