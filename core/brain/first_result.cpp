#include "brain/first_result.hpp"

namespace tarvik {

FirstResultResponse FirstResultResponse::decode(const JsonReader& reader) {
    reader.expectObject();
    return {
        .windowIndex = reader.decodeIfPresent<int64_t>("windowIndex"),
        .title = reader.decodeIfPresent<std::string>("title"),
    };
}

Json FirstResultResponse::encode(const JsonEncoder& encoder) const {
    Json object = Json::object();
    encoder.putIfPresent(object, "windowIndex", windowIndex);
    encoder.putIfPresent(object, "title", title);
    return object;
}

namespace FirstResultResponseSchema {

const std::string& data() {
    static const std::string schema = R"({
  "$schema" : "http://json-schema.org/draft-07/schema#",
  "type" : "object",
  "additionalProperties" : false,
  "required" : [
    "windowIndex",
    "title"
  ],
  "properties" : {
    "windowIndex" : {
      "type" : [
        "integer",
        "null"
      ]
    },
    "title" : {
      "type" : [
        "string",
        "null"
      ],
      "maxLength" : 100
    }
  }
})";
    return schema;
}

}  // namespace FirstResultResponseSchema

}  // namespace tarvik
