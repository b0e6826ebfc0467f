#pragma once

namespace vexo::operator_settings {

// Values the operator of the product supplies; fixed when the program is built.

// The product's download page, named in the help texts and in the share text.
inline constexpr char downloadPageAddress[] = "https://vexo.example/download";
// Where users write to.
inline constexpr char contactAddress[] = "support@vexo.example";
// The product's page on the social network of the home menu's "Facebook" entry.
inline constexpr char socialPageAddress[] = "https://www.facebook.com/vexo.example";
// Store identifiers of the "Rate App" entry.
inline constexpr char androidPackageId[] = "example.vexo";
inline constexpr char iosAppStoreId[] = "0000000000";
// Banner ad units of the phone device list (the ad network's public test units until the
// operator supplies live ones).
inline constexpr char bannerAdUnitAndroid[] = "ca-app-pub-3940256099942544/6300978111";
inline constexpr char bannerAdUnitIos[] = "ca-app-pub-3940256099942544/2934735716";

}  // namespace vexo::operator_settings
