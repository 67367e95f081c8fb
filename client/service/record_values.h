// Conversion of the service records to and from decoded SOAP values.
#pragma once

#include "service/service_records.h"
#include "service/soap_codec.h"

#include <algorithm>

namespace tallisk {

// Fills a record from a bean value by field name, whatever the order of the
// fields on the wire; a missing or nil field leaves a null text.
class TRecordReader {
  public:
    explicit TRecordReader(const soap::Value& bean) : bean_(bean) {}

    void operator()(const char* name, QString& field) { field = bean_.textOf(QLatin1String(name)); }
    void operator()(const char* name, qint32& field) {
        field = bean_.textOf(QLatin1String(name)).trimmed().toInt();
    }
    template <class E>
    void operator()(const char* name, QList<E>& list);

  private:
    const soap::Value& bean_;
};

template <class T>
T recordFromValue(const soap::Value& value) {
    T record;
    if (value.kind == soap::Value::Struct) {
        TRecordReader reader(value);
        describe(reader, record);
    }
    return record;
}

template <class E>
void TRecordReader::operator()(const char* name, QList<E>& list) {
    list.clear();
    const soap::Value* array = bean_.field(QLatin1String(name));
    if (array == nullptr) {
        return;
    }
    for (const soap::Value& item : array->items) {
        list.append(recordFromValue<E>(item));
    }
    // An untyped array reads like a bean whose fields are its items.
    if (array->kind == soap::Value::Struct) {
        for (const auto& [itemName, item] : array->fields) {
            list.append(recordFromValue<E>(item));
        }
    }
}

struct TRecordWriteOptions {
    // Axis's server writes a bean's fields sorted by name.
    bool sortFields = false;
    // Write empty arrays as nil of their ArrayOf_ type, as the platform does
    // in a refused answer.
    bool nilEmptyArrays = false;
    QString arrayNamespace = soap::Namespaces::defaultArray();
};

// Builds a bean value of a record; a null text becomes a nil field.
class TRecordWriter {
  public:
    TRecordWriter(soap::Value& bean, const TRecordWriteOptions& options)
        : bean_(bean), options_(options) {}

    void operator()(const char* name, QString& field) {
        bean_.add(QLatin1String(name),
                  field.isNull() ? soap::Value::makeNil() : soap::Value::makeText(field));
    }
    void operator()(const char* name, qint32& field) {
        bean_.add(QLatin1String(name), soap::Value::makeInt(field));
    }
    template <class E>
    void operator()(const char* name, QList<E>& list);

  private:
    soap::Value& bean_;
    const TRecordWriteOptions& options_;
};

template <class T>
soap::Value recordToValue(const T& record, const TRecordWriteOptions& options = {}) {
    soap::Value bean = soap::Value::makeBean(QLatin1String(T::kType));
    TRecordWriter writer(bean, options);
    // The visitor only reads; describe takes a mutable record for the reader's sake.
    describe(writer, const_cast<T&>(record));
    if (options.sortFields) {
        std::stable_sort(bean.fields.begin(), bean.fields.end(),
                         [](const auto& a, const auto& b) { return a.first < b.first; });
    }
    return bean;
}

template <class E>
void TRecordWriter::operator()(const char* name, QList<E>& list) {
    if (list.isEmpty() && options_.nilEmptyArrays) {
        bean_.add(QLatin1String(name),
                  soap::Value::makeNil({options_.arrayNamespace, QStringLiteral("ArrayOf_tns1_") +
                                                                     QLatin1String(E::kType)}));
        return;
    }
    soap::Value array =
        soap::Value::makeArray({QLatin1String(soap::kBeanNamespace), QLatin1String(E::kType)});
    for (const E& item : list) {
        array.items.append(recordToValue(item, options_));
    }
    bean_.add(QLatin1String(name), std::move(array));
}

}  // namespace tallisk
