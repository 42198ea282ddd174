#ifndef TARVEX_ZELCONNECTOR_MODELS_TOKENTYPE_H
#define TARVEX_ZELCONNECTOR_MODELS_TOKENTYPE_H

namespace tarvex {
namespace zelconnector {
namespace models {

// "token_type" of the OAuth 2.0 token documents: any text reads as Bearer,
// and Bearer is written as "Bearer".
enum TokenType {
    Bearer = 0,
};

}  // namespace models
}  // namespace zelconnector
}  // namespace tarvex

#endif
